#include <gtest/gtest.h>

#include "crypto/crypto.h"
#include "text/text.h"

namespace tx = qm::text;

TEST(Text, LowerCasingIsFullUnicodeWithoutLanguageRules) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {"ACME Rebrand", "acme rebrand"},
        {"\xC3\x84RGER", "\xC3\xA4rger"},            // Ärger
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},     // İ lower-cases to i + combining dot in the root locale
        {"I", "i"},                                  // no Turkish dotless i
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82"},  // final sigma
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tx::to_lower(c.in), c.want) << c.in;
    EXPECT_EQ(tx::to_upper("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(tx::to_lower("MiXeD 123 \xC3\x89T\xC3\x89"), "mixed 123 \xC3\xA9t\xC3\xA9");
}

TEST(Text, InvalidUtf8IsReplacedPerMaximalSubpart) {
    struct Case {
        std::string in;
        std::string want;
        bool valid;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain", true},
        {"\xC3\xA9", "\xC3\xA9", true},
        {"a\xFF" "b", "a" + r + "b", false},
        {"\xE2\x82", r, false},                      // truncated three-byte sequence: one replacement
        {"\xE2\x82" "A", r + "A", false},
        {"\xC0\xAF", r + r, false},                  // overlong form
        {"\xED\xA0\x80", r + r + r, false},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r, false},  // beyond U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tx::sanitize_utf8(c.in), c.want);
        EXPECT_EQ(tx::is_valid_utf8(c.in), c.valid);
    }
}

TEST(Text, PrintableReplacesEachControlAndKeepsAllElse) {
    struct Case {
        std::string in;
        std::string want;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"Invoice 2291", "Invoice 2291"},
        {"a\nb\rc", "a" + r + "b" + r + "c"},
        {"\r\n", r + r},                                   // each control byte on its own
        {std::string("a\0b", 3), "a" + r + "b"},
        {"\x1B[31mred", r + "[31mred"},                    // an escape sequence cannot drive a terminal
        {"tab\there\x7F", "tab" + r + "here" + r},
        {"\xC2\x85next\xC2\x9B", r + "next" + r},          // C1: NEL and CSI
        {"\xC2\xA0\xC2\x7F", "\xC2\xA0\xC2" + r},          // U+00A0 stays; a lead byte before DEL is not C1
        {"\xC2", "\xC2"},                                  // a lone lead byte at the end stays as it is
        {"\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80", "\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"},
        {"Beta ## Internal ###x", "Beta ## Internal ###x"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tx::printable(c.in), c.want) << c.in;
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {"  acme  ", "acme"},
        {"\t\n acme \r\n", "acme"},
        {"\xC2\xA0" "acme" "\xE3\x80\x80", "acme"},  // no-break space and ideographic space
        {"a b", "a b"},
        {"   ", ""},
        {"", ""},
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},  // zero-width space is not white space
    };
    for (const Case& c : cases) EXPECT_EQ(tx::trim(c.in), c.want) << c.in;
    EXPECT_TRUE(tx::is_blank(" \t"));
    EXPECT_FALSE(tx::is_blank(" x "));
}

TEST(Text, ControlAndFormatCharactersAreFound) {
    struct Case {
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"", false},
        {"0.7.0", false},
        {"1.0 \u65e5\u672c \u00e9 \U0001F600", false},
        {"\u00A0", false},           // a no-break space is a separator, not a format character
        {"0.7\n", true},             // Cc
        {std::string("0\0", 2), true},
        {"\x7F", true},
        {"\u0085", true},            // a C1 control
        {"0.7\u202E", true},         // right-to-left override, Cf
        {"\u2066x\u2069", true},    // isolates, Cf
        {"\u200B", true},            // zero-width space, Cf
        {"\uFEFF", true},            // byte-order mark, Cf
        {"\U000E0001", true},        // a tag character, Cf, outside the first plane
        {"0.7\xC3", true},           // a cut sequence
    };
    for (const Case& c : cases) EXPECT_EQ(tx::has_control_or_format(c.text), c.found) << c.text;
}

TEST(Text, FirstCharsCountsCodePoints) {
    EXPECT_EQ(tx::first_chars("", 5), "");
    EXPECT_EQ(tx::first_chars("abc", 5), "abc");
    EXPECT_EQ(tx::first_chars("abcdef", 3), "abc");
    EXPECT_EQ(tx::first_chars("\u00e9t\u00e9 \u65e5\u672c", 4), "\u00e9t\u00e9 ");
    EXPECT_EQ(tx::first_chars("\u65e5\u672c\u8a9e", 2), "\u65e5\u672c");
    EXPECT_EQ(tx::first_chars("abc", 0), "");
    EXPECT_EQ(tx::first_chars("a\U0001F600b", 2), "a\U0001F600");
    // Never inside a character: 61 two-byte letters keep 60 of them.
    std::string accents;
    for (int i = 0; i < 61; ++i) accents += "\u00E9";
    EXPECT_EQ(tx::first_chars(accents, 60), accents.substr(0, 120));
}

TEST(Crypto, HexPairsAreTwoDigitsOrAPlusAndOne) {
    const struct {
        const char* pair;
        int byte;
    } cases[] = {
        {"00", 0}, {"a1", 0xa1}, {"A1", 0xa1}, {"fF", 0xff}, {"+7", 7}, {"+c", 12},
        {"+g", -1}, {"g0", -1}, {"0g", -1}, {"++", -1}, {"7+", -1}, {" 1", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::crypto::hex_pair(static_cast<unsigned char>(c.pair[0]), static_cast<unsigned char>(c.pair[1])),
                  c.byte)
            << c.pair;
    }
}

TEST(Crypto, Sha256AndHex) {
    auto d = qm::crypto::sha256("abc", 3);
    EXPECT_EQ(qm::crypto::hex_lower(d.data(), d.size()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Crypto, SealOpenRejectsAnyChange) {
    qm::crypto::Key key{};
    key[0] = 9;
    const unsigned char nonce[12] = {1};
    const std::string text = "Quarterly report.docx - Word";
    auto sealed = qm::crypto::aes_gcm_seal(key, nonce, reinterpret_cast<const unsigned char*>(text.data()),
                                           text.size());
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), text.size() + 16);
    auto opened = qm::crypto::aes_gcm_open(key, nonce, sealed->data(), sealed->size());
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), text);
    for (std::size_t i = 0; i < sealed->size(); i += 7) {
        auto changed = *sealed;
        changed[i] ^= 1;
        EXPECT_FALSE(qm::crypto::aes_gcm_open(key, nonce, changed.data(), changed.size())) << i;
    }
    EXPECT_FALSE(qm::crypto::aes_gcm_open(key, nonce, sealed->data(), 15));
    qm::crypto::Key other = key;
    other[31] = 1;
    EXPECT_FALSE(qm::crypto::aes_gcm_open(other, nonce, sealed->data(), sealed->size()));
}

TEST(Crypto, ValuesUnderDifferentKeysAndFailuresInterleave) {
    // The cipher context is reused between calls; no call may leak state into the next.
    qm::crypto::Key a{}, b{};
    a[0] = 1;
    b[0] = 2;
    const unsigned char n1[12] = {1}, n2[12] = {2};
    const std::string text = "Invoice 42";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    auto under_a = qm::crypto::aes_gcm_seal(a, n1, p, text.size());
    auto under_b = qm::crypto::aes_gcm_seal(b, n2, p, text.size(), "context");
    ASSERT_TRUE(under_a && under_b);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(qm::crypto::aes_gcm_open(a, n1, under_a->data(), under_a->size()));
        EXPECT_FALSE(qm::crypto::aes_gcm_open(a, n2, under_a->data(), under_a->size()));
        EXPECT_FALSE(qm::crypto::aes_gcm_open(b, n2, under_b->data(), under_b->size()));  // missing associated text
        auto opened = qm::crypto::aes_gcm_open(b, n2, under_b->data(), under_b->size(), "context");
        ASSERT_TRUE(opened);
        EXPECT_EQ(std::string(opened->begin(), opened->end()), text);
        EXPECT_FALSE(qm::crypto::aes_gcm_open(b, n1, under_a->data(), under_a->size()));
    }
    // Sealing again under the first key after the second gives the first result byte for byte.
    EXPECT_EQ(qm::crypto::aes_gcm_seal(a, n1, p, text.size()), under_a);
}
