// The store key, the stored form of encrypted texts and the hash of matched texts.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "crypto/crypto.h"
#include "db/db.h"

namespace qm::db {

struct StoreKey {
    crypto::Key key{};
    // Why a new key could not be kept on disk (it then serves this handle only); empty when the
    // key is the one the key file holds.
    std::string unkept;
    // Where the key file that could not be unwrapped was moved aside to make room for this key.
    std::string set_aside;
};

// Loads the store key of the folder's key file, or makes and writes a new one. A key file that
// the secret, read fine, cannot unwrap is moved aside under a name of its own, never overwritten.
// Fails, with the sentence for the user, only when a key file stands and the protection secret
// itself is unusable (missing, unreadable, damaged, or without a place): the key file is then
// most likely fine and is left where it is.
std::variant<StoreKey, std::string> load_or_create_key(const std::string& folder);

std::string encrypt_text(const Db& db, std::string_view plain);
// Any value that is not a valid encrypted text under db's key reads as "".
std::string decrypt_text(const Db& db, std::string_view stored);
// True when stored has the form encrypt_text gives, under any key: hex digits of the nonce, the
// ciphertext and the tag, so an even number of them and at least 56.
bool has_encrypted_form(std::string_view stored);
// SHA-256 of the full Unicode lower-cased text, 64 lower-case hex digits.
std::string text_hash(std::string_view text);

void hex_encode(const unsigned char* data, std::size_t size, std::string& out);
// The bytes of the pairs of hex that read, in out (replacing what it held).
void hex_decode(std::string_view hex, crypto::Bytes& out);

}  // namespace qm::db
