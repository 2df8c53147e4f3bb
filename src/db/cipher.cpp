#include "db/cipher.h"

#include <algorithm>
#include <cerrno>

#include "platform/platform.h"
#include "text/text.h"

namespace qm::db {
namespace {

std::optional<crypto::Key> unwrap_key(const platform::Bytes& stored, platform::ProtectFailure* failure = nullptr) {
    auto plain = platform::unprotect_data(stored, failure);
    if (!plain) return std::nullopt;
    if (plain->size() != crypto::Key{}.size()) {
        if (failure) *failure = {false, "it does not hold a 32-byte key"};
        return std::nullopt;
    }
    crypto::Key key{};
    std::copy(plain->begin(), plain->end(), key.begin());
    return key;
}

// Values under a key that cannot be unwrapped today are not lost for good while its file is
// kept: the secret that opens it may come back. So each one set aside gets a name of its own.
// The name it was given, or absent when it stays where it was.
std::optional<std::string> set_aside(const std::string& path) {
    // Bounded, so a folder that refuses every name cannot keep the open busy.
    for (int number = 1; number <= 1000; ++number) {
        const std::string name = number == 1 ? path + ".unreadable" : path + ".unreadable-" + std::to_string(number);
        platform::FileError error;
        if (platform::rename_no_replace(path, name, &error)) return name;
        if (error.code != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

using text::is_continuation;

}  // namespace

std::variant<StoreKey, std::string> load_or_create_key(const std::string& folder) {
    const std::string current = platform::join_path(folder, "quillmere.key");
    const std::string earlier = platform::join_path(folder, "tollivane.key");
    const std::string path =
        platform::path_exists(earlier) && !platform::path_exists(current) ? earlier : current;

    platform::FileError read_error;
    // A link in the key's place is not followed: it is refused like a file that cannot be read.
    const auto stored = platform::read_file(path, &read_error, false);
    if (stored) {
        platform::ProtectFailure failure;
        if (auto key = unwrap_key(*stored, &failure)) return StoreKey{*key, {}, {}};
        if (failure.secret_unusable) {
            return "cannot unwrap the store key: " + failure.text + "; the key file " + path +
                   " is kept as it is";
        }
    }

    StoreKey made;
    // Without randomness no nonce can be drawn either, so nothing gets encrypted under this key;
    // it is never written.
    if (!platform::random_bytes(made.key.data(), made.key.size())) {
        made.unkept = "no random bytes for a new store key";
        return made;
    }
    // A file that is there but cannot be read now may read again later: keep it, and let the
    // new key serve this connection only.
    if (!stored && read_error.code != ENOENT) {
        made.unkept = "cannot read the store key " + path + ": " + read_error.text;
        return made;
    }
    platform::ProtectFailure failure;
    const auto wrapped = platform::protect_data(platform::Bytes(made.key.begin(), made.key.end()), &failure);
    if (!wrapped) {
        if (failure.secret_unusable) return "cannot wrap a new store key: " + failure.text;
        made.unkept = "cannot wrap a new store key: " + failure.text;
        return made;
    }

    if (stored) {
        // Unless another opener has already put its own new key in its place. A file that cannot
        // be moved aside stays, and the exclusive create below then refuses to replace it.
        const auto again = platform::read_file(path, nullptr, false);
        if (again && *again == *stored) made.set_aside = set_aside(path).value_or("");
    }
    platform::FileError write_error;
    if (platform::create_file_exclusive(path, wrapped->data(), wrapped->size(), 0600, &write_error)) return made;
    if (write_error.code == EEXIST) {
        // Another opener made its key at the same moment: use that one, so both agree.
        if (const auto theirs = platform::read_file(path, nullptr, false)) {
            if (auto key_of_theirs = unwrap_key(*theirs)) return StoreKey{*key_of_theirs, {}, made.set_aside};
        }
        made.unkept = "cannot keep a new store key: " + path + " could not be moved aside";
        return made;
    }
    made.unkept = "cannot write the store key " + path + ": " + write_error.text;
    return made;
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
    // Returned as made, not copied out of a conditional.
    if (text::is_valid_utf8(plain)) return plain;
    return text::sanitize_utf8(plain);
}

bool has_encrypted_form(std::string_view stored) {
    if (stored.size() < 2 * (crypto::kNonceSize + crypto::kTagSize) || stored.size() % 2 != 0) return false;
    for (const char c : stored)
        if (crypto::hex_digit(static_cast<unsigned char>(c)) < 0) return false;
    return true;
}

std::string text_hash(std::string_view text) {
    // The recorder looks up the rule of the same program path every second; hashing it afresh
    // each time was a sixth of a pass.
    thread_local std::string last_text;
    thread_local std::string last_hash;
    if (!last_hash.empty() && text == last_text) return last_hash;
    const std::string lower = text::to_lower(text);
    const auto digest = crypto::sha256(lower.data(), lower.size());
    last_hash = crypto::hex_lower(digest.data(), digest.size());
    last_text = text;
    return last_hash;
}

void hex_encode(const unsigned char* data, std::size_t size, std::string& out) {
    out += crypto::hex_lower(data, size);
}

void hex_decode(std::string_view hex, crypto::Bytes& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(hex.data());
    const std::size_t n = hex.size();
    out.resize(n / 2);
    unsigned char* bytes = out.data();
    std::size_t i = 0;
    // Stored values are plain digits throughout: read pairs straight until one is not two digits.
    for (; i + 2 <= n; i += 2) {
        const int high = crypto::hex_digit(s[i]);
        const int low = crypto::hex_digit(s[i + 1]);
        if ((high | low) < 0) break;
        bytes[i / 2] = static_cast<unsigned char>(high * 16 + low);
    }
    std::size_t written = i / 2;
    // Digits and "+" are ASCII, so a pair that reads can cut a multi-byte character only where
    // the byte after it continues one (the text is then not UTF-8).
    if (written > 0 && i < n && is_continuation(s[i])) --written;
    for (; i + 2 <= n; i += 2) {
        const int value = crypto::hex_pair(s[i], s[i + 1]);
        if (value < 0 || (i + 2 < n && is_continuation(s[i + 2]))) continue;
        bytes[written++] = static_cast<unsigned char>(value);
    }
    out.resize(written);
}

}  // namespace qm::db
