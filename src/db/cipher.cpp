#include "db/cipher.h"

#include <array>
#include <algorithm>
#include <cerrno>

#include "platform/platform.h"
#include "text/text.h"

namespace qm::db {
namespace {

std::optional<crypto::Key> unwrap_key(const platform::Bytes& stored) {
    auto plain = platform::unprotect_data(stored);
    if (!plain || plain->size() != crypto::Key{}.size()) return std::nullopt;
    crypto::Key key{};
    std::copy(plain->begin(), plain->end(), key.begin());
    return key;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Value of each byte as a hex digit, or -1; every stored value goes through this, so a table.
constexpr auto kHexDigits = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
    return table;
}();

int hex_digit(unsigned char c) { return kHexDigits[c]; }

}  // namespace

crypto::Key load_or_create_key(const std::string& folder) {
    const std::string current = platform::join_path(folder, "quillmere.key");
    const std::string earlier = platform::join_path(folder, "tollivane.key");
    const std::string path =
        platform::path_exists(earlier) && !platform::path_exists(current) ? earlier : current;

    platform::FileError read_error;
    const auto stored = platform::read_file(path, &read_error);
    if (stored) {
        if (auto key = unwrap_key(*stored)) return *key;
    }

    crypto::Key key{};
    // Without randomness no nonce can be drawn either, so nothing gets encrypted under this key;
    // it is never written.
    if (!platform::random_bytes(key.data(), key.size())) return key;
    // A file that is there but cannot be read now may read again later: keep it, and let the
    // new key serve this connection only.
    if (!stored && read_error.code != ENOENT) return key;
    const auto wrapped = platform::protect_data(platform::Bytes(key.begin(), key.end()));
    if (!wrapped) return key;

    if (stored) {
        // Keep the unreadable key aside (values under it are not lost for good), unless another
        // opener has already put its own new key in its place.
        const auto again = platform::read_file(path);
        if (again && *again == *stored) platform::rename_path(path, path + ".unreadable");
    }
    platform::FileError write_error;
    if (platform::create_file_exclusive(path, wrapped->data(), wrapped->size(), 0600, &write_error)) return key;
    if (write_error.code == EEXIST) {
        // Another opener made its key at the same moment: use that one, so both agree.
        if (const auto theirs = platform::read_file(path)) {
            if (auto key_of_theirs = unwrap_key(*theirs)) return *key_of_theirs;
        }
    }
    return key;
}

std::string encrypt_text(const Db& db, std::string_view plain) {
    if (plain.empty()) return {};
    unsigned char nonce[crypto::kNonceSize];
    if (!platform::random_bytes(nonce, sizeof nonce)) return {};
    auto sealed = crypto::aes_gcm_seal(db.key, nonce, reinterpret_cast<const unsigned char*>(plain.data()),
                                       plain.size());
    if (!sealed) return {};
    std::string out;
    out.reserve(2 * (sizeof nonce + sealed->size()));
    hex_encode(nonce, sizeof nonce, out);
    hex_encode(sealed->data(), sealed->size(), out);
    return out;
}

std::string decrypt_text(const Db& db, std::string_view stored) {
    if (stored.empty()) return {};
    // Kept between values, so decoding allocates nothing once it has seen the longest.
    thread_local crypto::Bytes bytes;
    hex_decode(stored, bytes);
    if (bytes.size() < crypto::kNonceSize + crypto::kTagSize) return {};
    const std::size_t sealed = bytes.size() - crypto::kNonceSize;
    std::string plain(sealed - crypto::kTagSize, '\0');
    if (!crypto::aes_gcm_open_into(db.key, bytes.data(), bytes.data() + crypto::kNonceSize, sealed,
                                   reinterpret_cast<unsigned char*>(plain.data())))
        return {};
    return text::is_valid_utf8(plain) ? plain : text::sanitize_utf8(plain);
}

std::string text_hash(std::string_view text) {
    const std::string lower = text::to_lower(text);
    const auto digest = crypto::sha256(lower.data(), lower.size());
    return crypto::hex_lower(digest.data(), digest.size());
}

void hex_encode(const unsigned char* data, std::size_t size, std::string& out) {
    out += crypto::hex_lower(data, size);
}

void hex_decode(std::string_view hex, crypto::Bytes& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(hex.data());
    const std::size_t n = hex.size();
    out.resize(n / 2);
    std::size_t written = 0;
    for (std::size_t i = 0; i + 2 <= n; i += 2) {
        const int high = hex_digit(s[i]);
        const int low = hex_digit(s[i + 1]);
        int value = -1;
        if (high >= 0 && low >= 0) {
            value = high * 16 + low;
        } else if (s[i] == '+' && low >= 0) {
            value = low;
        }
        // Digits and "+" are ASCII, so a pair that reads can cut a multi-byte character only where
        // the byte after it continues one (the text is then not UTF-8).
        if (value < 0 || (i + 2 < n && is_continuation(s[i + 2]))) continue;
        out[written++] = static_cast<unsigned char>(value);
    }
    out.resize(written);
}

}  // namespace qm::db
