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

// Value of each byte as a hex digit of either case, or -1; every stored value is read through
// this, so a table.
inline constexpr auto kHexDigits = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
    return table;
}();
inline int hex_digit(unsigned char c) { return kHexDigits[c]; }
// The byte a pair of characters stands for: two hex digits, or "+" and one digit; -1 for neither.
inline int hex_pair(unsigned char high, unsigned char low) {
    const int l = hex_digit(low);
    if (l < 0) return -1;
    if (high == '+') return l;
    const int h = hex_digit(high);
    return h < 0 ? -1 : h * 16 + l;
}

}  // namespace qm::crypto
