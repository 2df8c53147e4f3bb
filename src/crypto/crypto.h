// AES-256-GCM and SHA-256 over OpenSSL's EVP interface; the one place the program does crypto.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qm::crypto {

using Bytes = std::vector<unsigned char>;
using Key = std::array<unsigned char, 32>;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// ciphertext || tag of plain under key and nonce, or absent when the cipher fails.
std::optional<Bytes> aes_gcm_seal(const Key& key, const unsigned char* nonce, const unsigned char* plain,
                                  std::size_t plain_size, const std::string& associated = {});
// Writes the plain text of ciphertext || tag (sealed_size - kTagSize bytes) to out; false when
// the tag does not verify, and out then holds nothing to use.
bool aes_gcm_open_into(const Key& key, const unsigned char* nonce, const unsigned char* sealed,
                       std::size_t sealed_size, unsigned char* out, const std::string& associated = {});
// plain text of ciphertext || tag, or absent when the tag does not verify.
std::optional<Bytes> aes_gcm_open(const Key& key, const unsigned char* nonce, const unsigned char* sealed,
                                  std::size_t sealed_size, const std::string& associated = {});

std::array<unsigned char, 32> sha256(const void* data, std::size_t size);
// Lower-case hex, two digits per byte.
std::string hex_lower(const unsigned char* data, std::size_t size);

}  // namespace qm::crypto
