/*
 * Seals and opens values with AES-256-GCM through OpenSSL's EVP interface, and computes SHA-256
 * digests and lower-case hex. A sealed value is the ciphertext followed by the 16-byte tag.
 * Sealing and opening each take their thread's context and pass it through start, which sets up
 * the key only when it differs from the context's last one. aes_gcm_open sizes a buffer and leaves
 * the work to aes_gcm_open_into.
 */
#include "crypto/crypto.h"

#include <memory>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace qm::crypto {
namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// One context per thread and direction that keeps its key schedule: a search decrypts every
// stored title under the same key, and setting the key up again for each dominated the cost.
struct GcmContext {
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx{EVP_CIPHER_CTX_new()};
    Key key{};
    // False until a full setup has succeeded, so a context whose key was never set is not reused.
    bool keyed = false;
};

// Readies ctx for one value under key and nonce; false when the cipher cannot be set up.
bool start(GcmContext& g, bool encrypt, const Key& key, const unsigned char* nonce) {
    EVP_CIPHER_CTX* ctx = g.ctx.get();
    if (!ctx) return false;
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // Comparing the std::array compares all 32 key bytes, so any other key gets a full setup.
    if (!g.keyed || g.key != key) {
        // Cleared first, so a setup that fails partway forces a full setup on the next call.
        g.keyed = false;
        if (init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) return false;
        // The nonce length is set after choosing the cipher and before the key and nonce are
        // given.
        if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1)
            return false;
        if (init(ctx, nullptr, nullptr, key.data(), nonce) != 1) return false;
        g.key = key;
        g.keyed = true;
        return true;
    }
    // Same key: only the nonce is given, which restarts the context for a new value under the kept
    // key schedule.
    return init(ctx, nullptr, nullptr, nullptr, nonce) == 1;
}

GcmContext& thread_context(bool encrypt) {
    // Thread-local, so no two threads ever share a context and no locking is needed.
    thread_local GcmContext seal_ctx, open_ctx;
    return encrypt ? seal_ctx : open_ctx;
}

// EVP lengths are int; larger sizes fail here instead of being cut short by the casts below.
bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT32_MAX); }

}  // namespace

std::optional<Bytes> aes_gcm_seal(const Key& key, const unsigned char* nonce, const unsigned char* plain,
                                  std::size_t plain_size, const std::string& associated) {
    if (!fits_int(plain_size) || !fits_int(associated.size())) return std::nullopt;
    GcmContext& g = thread_context(true);
    if (!start(g, true, key, nonce)) return std::nullopt;
    EVP_CIPHER_CTX* ctx = g.ctx.get();
    int n = 0;
    // Associated data goes in with a null output buffer: it is authenticated, not encrypted.
    if (!associated.empty() &&
        EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(associated.data()),
                          static_cast<int>(associated.size())) != 1)
        return std::nullopt;
    // GCM ciphertext is as long as the plain text, so a 5-byte value gives 5 + 16 = 21 bytes, with
    // the tag starting at byte 5.
    Bytes out(plain_size + kTagSize);
    int written = 0;
    // Update is skipped for empty plain text, so an empty value seals to the tag alone.
    if (plain_size > 0 && EVP_EncryptUpdate(ctx, out.data(), &written, plain, static_cast<int>(plain_size)) != 1)
        return std::nullopt;
    int final_size = 0;
    if (EVP_EncryptFinal_ex(ctx, out.data() + written, &final_size) != 1) return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out.data() + plain_size) != 1)
        return std::nullopt;
    return out;
}

bool aes_gcm_open_into(const Key& key, const unsigned char* nonce, const unsigned char* sealed,
                       std::size_t sealed_size, unsigned char* out, const std::string& associated) {
    // Anything shorter than a tag cannot be a sealed value.
    if (sealed_size < kTagSize) return false;
    const std::size_t cipher_size = sealed_size - kTagSize;
    if (!fits_int(cipher_size) || !fits_int(associated.size())) return false;
    GcmContext& g = thread_context(false);
    if (!start(g, false, key, nonce)) return false;
    EVP_CIPHER_CTX* ctx = g.ctx.get();
    int n = 0;
    if (!associated.empty() &&
        EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(associated.data()),
                          static_cast<int>(associated.size())) != 1)
        return false;
    int written = 0;
    if (cipher_size > 0 && EVP_DecryptUpdate(ctx, out, &written, sealed, static_cast<int>(cipher_size)) != 1)
        return false;
    // The tag as a parameter, not through the control call, which looks it up by name each time.
    // It is only read; OpenSSL does not write through the pointer.
    OSSL_PARAM tag[] = {OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG,
                                                          const_cast<unsigned char*>(sealed + cipher_size), kTagSize),
                        OSSL_PARAM_construct_end()};
    // The tag must be in place before the final call, which checks it.
    if (EVP_CIPHER_CTX_set_params(ctx, tag) != 1) return false;
    int final_size = 0;
    // Fails when the tag does not match, though out may already hold unverified bytes.
    return EVP_DecryptFinal_ex(ctx, out + written, &final_size) == 1;
}

std::optional<Bytes> aes_gcm_open(const Key& key, const unsigned char* nonce, const unsigned char* sealed,
                                  std::size_t sealed_size, const std::string& associated) {
    if (sealed_size < kTagSize) return std::nullopt;
    Bytes out(sealed_size - kTagSize);
    if (!aes_gcm_open_into(key, nonce, sealed, sealed_size, out.data(), associated)) return std::nullopt;
    return out;
}

std::array<unsigned char, 32> sha256(const void* data, std::size_t size) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::string hex_lower(const unsigned char* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so the byte 0xA7 becomes "a7".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

}  // namespace qm::crypto
