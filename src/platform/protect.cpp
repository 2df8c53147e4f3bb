// Stand-in for the per-user data protection of the desktop: a secret that only this user can read,
// kept outside the data folder, so the data folder alone opens nothing.
#include <cstring>

#include "crypto/crypto.h"
#include "platform/platform.h"

namespace qm::platform {
namespace {

constexpr char kMagic[4] = {'Q', 'M', 'P', '1'};
constexpr const char* kAssociated = "Quillmere data protection";

std::string secret_folder() { return join_path(config_base_dir(), "Quillmere"); }
std::string secret_path() { return join_path(secret_folder(), "protect.key"); }

std::optional<crypto::Key> read_secret() {
    auto bytes = read_file(secret_path());
    if (!bytes || bytes->size() != crypto::Key{}.size()) return std::nullopt;
    crypto::Key key;
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

std::optional<crypto::Key> read_or_create_secret() {
    if (auto key = read_secret()) return key;
    // Never replace a secret that wraps other keys. It may also have just been made by another
    // opener (it appears whole, by link), so it is read once more.
    if (path_exists(secret_path())) return read_secret();
    make_dirs(secret_folder(), 0700);
    chmod_path(secret_folder(), 0700);
    crypto::Key key;
    if (!random_bytes(key.data(), key.size())) return std::nullopt;
    // Exclusive create: when two processes make the secret at once, both end up with the winner's.
    if (create_file_exclusive(secret_path(), key.data(), key.size(), 0600)) return key;
    return read_secret();
}

}  // namespace

std::optional<Bytes> protect_data(const Bytes& plain) {
    auto secret = read_or_create_secret();
    if (!secret) return std::nullopt;
    unsigned char nonce[crypto::kNonceSize];
    if (!random_bytes(nonce, sizeof nonce)) return std::nullopt;
    auto sealed = crypto::aes_gcm_seal(*secret, nonce, plain.data(), plain.size(), kAssociated);
    if (!sealed) return std::nullopt;
    Bytes blob(sizeof kMagic + sizeof nonce + sealed->size());
    std::memcpy(blob.data(), kMagic, sizeof kMagic);
    std::memcpy(blob.data() + sizeof kMagic, nonce, sizeof nonce);
    std::memcpy(blob.data() + sizeof kMagic + sizeof nonce, sealed->data(), sealed->size());
    return blob;
}

std::optional<Bytes> unprotect_data(const Bytes& blob) {
    if (blob.size() < sizeof kMagic + crypto::kNonceSize + crypto::kTagSize) return std::nullopt;
    if (std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    auto secret = read_secret();
    if (!secret) return std::nullopt;
    const unsigned char* nonce = blob.data() + sizeof kMagic;
    const unsigned char* sealed = nonce + crypto::kNonceSize;
    const std::size_t sealed_size = blob.size() - sizeof kMagic - crypto::kNonceSize;
    return crypto::aes_gcm_open(*secret, nonce, sealed, sealed_size, kAssociated);
}

}  // namespace qm::platform
