// Stand-in for the per-user data protection of the desktop: a secret that only this user can read,
// kept outside the data folder, so the data folder alone opens nothing.
#include <cerrno>
#include <cstring>
#include <variant>

#include "crypto/crypto.h"
#include "platform/platform.h"

namespace qm::platform {
namespace {

constexpr char kMagic[4] = {'Q', 'M', 'P', '1'};
constexpr const char* kAssociated = "Quillmere data protection";

struct SecretPlace {
    std::string folder;
    std::string path;
};

// The secret never falls back to the working directory: that may be where the data lives.
std::optional<SecretPlace> secret_place(ProtectFailure* failure) {
    const auto base = config_base_dir();
    if (!base) {
        if (failure) {
            *failure = {true,
                        "no folder for the protection secret: XDG_CONFIG_HOME and HOME are not usable and the "
                        "account has no home folder"};
        }
        return std::nullopt;
    }
    SecretPlace place;
    place.folder = join_path(*base, "Quillmere");
    place.path = join_path(place.folder, "protect.key");
    return place;
}

// The secret as it stands; a missing one reads as ENOENT.
std::variant<crypto::Key, FileError> read_secret(const SecretPlace& place, ProtectFailure* failure) {
    // A folder another account can reach into could hand over a secret of its choosing.
    if (path_exists(place.folder)) {
        if (auto why = claim_private_folder(place.folder)) {
            if (failure) *failure = {true, "refused the protection secret's folder " + place.folder + ": " + *why};
            return FileError{EACCES, {}};
        }
    }
    FileError error;
    auto bytes = read_file(place.path, &error, false);
    if (!bytes) {
        if (failure) *failure = {true, "cannot read the protection secret " + place.path + ": " + error.text};
        return error;
    }
    // Others must not read it, whoever made it readable.
    tighten_mode(place.path, 0600);
    if (bytes->size() != crypto::Key{}.size()) {
        if (failure) *failure = {true, "the protection secret " + place.path + " is not 32 bytes long"};
        return FileError{EINVAL, {}};
    }
    crypto::Key key;
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

std::optional<crypto::Key> read_or_create_secret(ProtectFailure* failure) {
    const auto place = secret_place(failure);
    if (!place) return std::nullopt;
    auto found = read_secret(*place, failure);
    if (auto* key = std::get_if<crypto::Key>(&found)) return *key;
    // Never replace a secret that wraps other keys: only a missing one is made.
    if (std::get<FileError>(found).code != ENOENT) return std::nullopt;
    make_dirs(place->folder, 0700);
    if (auto why = claim_private_folder(place->folder)) {
        if (failure) *failure = {true, "refused the protection secret's folder " + place->folder + ": " + *why};
        return std::nullopt;
    }
    remove_stale_temp_files(place->folder, {"protect.key"});
    crypto::Key key;
    if (!random_bytes(key.data(), key.size())) {
        if (failure) *failure = {false, "no random bytes for a new protection secret"};
        return std::nullopt;
    }
    // Exclusive create: when two processes make the secret at once, both end up with the winner's.
    FileError error;
    if (create_file_exclusive(place->path, key.data(), key.size(), 0600, &error)) return key;
    if (error.code != EEXIST) {
        if (failure) *failure = {false, "cannot write the protection secret " + place->path + ": " + error.text};
        return std::nullopt;
    }
    found = read_secret(*place, failure);
    if (auto* theirs = std::get_if<crypto::Key>(&found)) return *theirs;
    return std::nullopt;
}

}  // namespace

std::optional<Bytes> protect_data(const Bytes& plain, ProtectFailure* failure) {
    auto secret = read_or_create_secret(failure);
    if (!secret) return std::nullopt;
    unsigned char nonce[crypto::kNonceSize];
    if (!random_bytes(nonce, sizeof nonce)) {
        if (failure) *failure = {false, "no random bytes for a nonce"};
        return std::nullopt;
    }
    auto sealed = crypto::aes_gcm_seal(*secret, nonce, plain.data(), plain.size(), kAssociated);
    if (!sealed) {
        if (failure) *failure = {false, "the data could not be sealed"};
        return std::nullopt;
    }
    Bytes blob(sizeof kMagic + sizeof nonce + sealed->size());
    std::memcpy(blob.data(), kMagic, sizeof kMagic);
    std::memcpy(blob.data() + sizeof kMagic, nonce, sizeof nonce);
    std::memcpy(blob.data() + sizeof kMagic + sizeof nonce, sealed->data(), sealed->size());
    return blob;
}

std::optional<Bytes> unprotect_data(const Bytes& blob, ProtectFailure* failure) {
    // The blob's own form is judged first: a damaged blob is the blob's fault, whatever the secret.
    if (blob.size() < sizeof kMagic + crypto::kNonceSize + crypto::kTagSize ||
        std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) {
        if (failure) *failure = {false, "not a protected blob"};
        return std::nullopt;
    }
    const auto place = secret_place(failure);
    if (!place) return std::nullopt;
    auto found = read_secret(*place, failure);
    const auto* secret = std::get_if<crypto::Key>(&found);
    if (secret == nullptr) {
        if (failure && std::get<FileError>(found).code == ENOENT) {
            failure->text = "the protection secret " + place->path + " is missing";
        }
        return std::nullopt;
    }
    const unsigned char* nonce = blob.data() + sizeof kMagic;
    const unsigned char* sealed = nonce + crypto::kNonceSize;
    const std::size_t sealed_size = blob.size() - sizeof kMagic - crypto::kNonceSize;
    auto plain = crypto::aes_gcm_open(*secret, nonce, sealed, sealed_size, kAssociated);
    if (!plain && failure) *failure = {false, "the protection secret does not open it"};
    return plain;
}

}  // namespace qm::platform
