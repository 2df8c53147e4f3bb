/*
 * Checks, repairs, case-maps, trims, inspects, shortens and cleans UTF-8 text. valid_sequence is
 * the one decoder behind is_valid_utf8 and sanitize_utf8, and ascii_prefix lets validation skip
 * ASCII runs eight bytes at a time. Case mapping and trimming first repair invalid input, then
 * hand it to ICU with the root locale. to_lower and to_upper reach ICU only when a byte of 0x80 or
 * above appears. Each thread opens its own case map on first use.
 */
#include "text/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace qm::text {
namespace {

struct CaseMapClose {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// The root locale ("") keeps Turkish and other language-specific mappings out.
UCaseMap* root_case_map() {
    // Opened once per thread on first call; if opening fails the pointer stays null and map_case
    // uses its UnicodeString path instead.
    thread_local std::unique_ptr<UCaseMap, CaseMapClose> map([] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* m = ucasemap_open("", 0, &status);
        return U_SUCCESS(status) ? m : nullptr;
    }());
    return map.get();
}

using Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view input, Mapper mapper, bool lower) {
    if (input.empty()) return {};
    const std::string clean = is_valid_utf8(input) ? std::string(input) : sanitize_utf8(input);
    UCaseMap* map = root_case_map();
    // Keeps the 1.5x-plus-8 output buffer and both lengths within int32_t, which the ICU call
    // takes.
    if (map && clean.size() < static_cast<std::size_t>(INT32_MAX / 3)) {
        // A first guess for the grown result, e.g. 10 input bytes give a 23-byte buffer.
        std::string out(clean.size() + clean.size() / 2 + 8, '\0');
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = mapper(map, out.data(), static_cast<int32_t>(out.size()), clean.data(),
                           static_cast<int32_t>(clean.size()), &status);
        // On overflow ICU returns the length it needs in n, so one retry with exactly that size is
        // enough.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), '\0');
            status = U_ZERO_ERROR;
            n = mapper(map, out.data(), n, clean.data(), static_cast<int32_t>(clean.size()), &status);
        }
        if (U_SUCCESS(status)) {
            out.resize(static_cast<std::size_t>(n));
            return out;
        }
    }
    // Reached when no case map exists, the input is too large, or the mapping failed.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(clean.data(), static_cast<int32_t>(clean.size())));
    if (lower)
        u.toLower(icu::Locale::getRoot());
    else
        u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Length of the valid UTF-8 sequence at s[i], or 0 with *bad set to how many bytes form the
// invalid maximal prefix (at least 1), the unit a replacement character stands for.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t* bad) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0, C1 and F5 to FF never start a sequence. lo and hi narrow only the second byte: E0 needs
    // A0 or more (no overlong forms), ED at most 9F (no surrogates), F0 at least 90 and F4 at most
    // 8F (nothing past U+10FFFF).
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        // Input that ends inside a sequence stops here and counts as invalid.
        if (i + k >= s.size()) break;
        const unsigned char next = b(i + k);
        const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
        if (next < low || next > high) break;
    }
    if (k == need + 1) return need + 1;
    *bad = k;
    return 0;
}

}  // namespace

namespace {

// Returns the index of the first byte of 0x80 or above at or after from, or the size when there is
// none.
std::size_t ascii_prefix(std::string_view bytes, std::size_t from) {
    // Stored texts are mostly hex digits and ASCII titles: test eight bytes at a time.
    std::size_t i = from;
    while (i + 8 <= bytes.size()) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // A set high bit means some byte among the eight is non-ASCII, and the byte loop below
        // finds which one.
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    // Alternates between skipping an ASCII run and checking one multi-byte sequence.
    for (std::size_t i = ascii_prefix(bytes, 0); i < bytes.size(); i = ascii_prefix(bytes, i)) {
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(bytes, i, &bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitize_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(bytes, i, &bad);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            // bad is at least 1, so the loop always advances, and each maximal invalid prefix
            // yields exactly one U+FFFD.
            i += bad;
        }
    }
    return out;
}

std::string to_lower(std::string_view utf8) {
    // Most titles are plain ASCII, whose lower case needs no tables.
    std::string out(utf8);
    for (char& c : out) {
        // The first non-ASCII byte drops the partial result, and the whole original text goes
        // through ICU.
        if (static_cast<unsigned char>(c) >= 0x80) return map_case(utf8, ucasemap_utf8ToLower, true);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}
std::string to_upper(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) return map_case(utf8, ucasemap_utf8ToUpper, false);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string trim(std::string_view utf8) {
    // Repairs the text first, so the result holds U+FFFD wherever the input had invalid bytes,
    // even between the trimmed ends.
    const std::string clean = is_valid_utf8(utf8) ? std::string(utf8) : sanitize_utf8(utf8);
    const auto* s = reinterpret_cast<const uint8_t*>(clean.data());
    const int32_t length = static_cast<int32_t>(clean.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (!u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        // begin bounds the backward scan, so an all-white-space text stops at begin == end and
        // yields an empty string.
        U8_PREV(s, begin, prev, c);
        if (!u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return clean.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool is_blank(std::string_view utf8) { return trim(utf8).empty(); }

bool has_control_or_format(std::string_view utf8) {
    const auto length = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
    // A text too long for int32_t indexing is reported as true without being scanned.
    if (static_cast<std::size_t>(length) != utf8.size()) return true;
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(utf8.data(), i, length, c);
        // U8_NEXT gives a negative value for an ill-formed sequence.
        if (c < 0) return true;
        const auto type = static_cast<UCharCategory>(u_charType(c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
    }
    return false;
}

// Counts lead bytes and stops at the (n+1)th, so the nth character keeps its continuation bytes.
// For "héllo" with n = 2 the loop stops at index 3 and returns "hé". With n = 0 the result is
// empty unless the text starts with continuation bytes.
std::string first_chars(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    std::size_t count = 0;
    while (i < utf8.size()) {
        if (!is_continuation(static_cast<unsigned char>(utf8[i]))) {
            if (count == n) break;
            ++count;
        }
        ++i;
    }
    return std::string(utf8.substr(0, i));
}

namespace {

// The length of the control character at text[i] in bytes, or 0 when none starts there.
std::size_t control_at(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return 1;
    // C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F. The bound check keeps a final C2
    // as an ordinary byte.
    if (c == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

}  // namespace

std::string printable(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t control = control_at(text, i);
        if (control == 0) {
            out += text[i];
        } else {
            out += kReplacement;
            // Skips the second byte of a C1 control, and the loop's ++i covers the first. Other
            // bytes are copied one at a time, so invalid UTF-8 passes through unchanged.
            i += control - 1;
        }
    }
    return out;
}

}  // namespace qm::text
