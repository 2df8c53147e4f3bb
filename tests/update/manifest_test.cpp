/*
 * Tests read_release, which turns a JSON manifest into a Release (a version plus url and sha256
 * for windows and linux) or into a ManifestError whose detail explains the rejection. The accepted
 * forms show that positional arrays and objects are interchangeable at each level, unknown members
 * of any kind are skipped, and escapes are undone without trimming. The rejected forms cover
 * missing, duplicate and mistyped fields, wrong array lengths, malformed JSON, and versions that
 * are too long or contain control or invisible formatting characters. The last test pins where the
 * nesting limit for skipped values falls.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "update/manifest.h"

namespace up = qm::update;

namespace {

// kWin and kLin are whole package objects, so cases can splice them into larger documents or drop
// their closing brace to add members.
const std::string kWin = R"({"url":"https://h/w.exe","sha256":"aa"})";
const std::string kLin = R"({"url":"https://h/l","sha256":"bb"})";
const std::string kPlatforms = R"({"windows":)" + kWin + R"(,"linux":)" + kLin + "}";
const std::string kManifest = R"({"version":"0.7.0","platforms":)" + kPlatforms + "}";

// Gives the rejection detail for assertion messages, and an empty string when the text was
// accepted.
std::string reject_detail(const std::string& text) {
    auto result = up::read_release(text);
    if (auto* error = std::get_if<up::ManifestError>(&result)) return error->detail;
    return "";
}

}  // namespace

TEST(ReadRelease, ReadsEveryMember) {
    auto result = up::read_release(kManifest);
    // The detail is printed only if the manifest is rejected, to show why.
    ASSERT_TRUE(std::holds_alternative<up::Release>(result)) << reject_detail(kManifest);
    const auto& r = std::get<up::Release>(result);
    EXPECT_EQ(r.version, "0.7.0");
    EXPECT_EQ(r.platforms.windows.url, "https://h/w.exe");
    EXPECT_EQ(r.platforms.windows.sha256, "aa");
    EXPECT_EQ(r.platforms.linux.url, "https://h/l");
    EXPECT_EQ(r.platforms.linux.sha256, "bb");
}

TEST(ReadRelease, ReadableFormsGiveTheSameRelease) {
    struct Case {
        const char* what;
        std::string text;
        // Defaults hold the expected version and linux url; only cases that change them override,
        // while the windows package is always the same.
        std::string version = "0.7.0";
        std::string linux_url = "https://h/l";
    };
    // In arrays, fields are matched by position: a release is [version, platforms], platforms is
    // [windows, linux], and a package is [url, sha256]. Numbers beyond a double's range pass where
    // they are skipped, and number-like text inside strings stays text. A version of exactly 64
    // bytes (60 nines plus ".0.0") is accepted.
    const Case cases[] = {
        {"members in another order",
         R"({"platforms":{"linux":{"sha256":"bb","url":"https://h/l"},"windows":)" + kWin + R"(},"version":"0.7.0"})"},
        {"nested arrays in member order",
         R"(["0.7.0",[["https://h/w.exe","aa"],["https://h/l","bb"]]])"},
        {"arrays and objects mixed", R"({"version":"0.7.0","platforms":[)" + kWin + R"(,["https://h/l","bb"]]})"},
        {"extra members at every level, of every kind",
         R"({"x":{"a":[1,{"b":null}]},"version":"0.7.0","n":1.5e3,"platforms":{"mac":{"url":5},"windows":)" +
             kWin.substr(0, kWin.size() - 1) + R"(,"size":12,"sig":[true,false]},"linux":)" + kLin + R"(},"z":null})"},
        {"an unlisted member given twice", R"({"x":1,"x":2,"version":"0.7.0","platforms":)" + kPlatforms + "}"},
        {"white space of all four kinds around", " \t\r\n" + kManifest + "\n\r\t "},
        {"escapes undone, nothing trimmed",
         R"({"version":" 0.7.0 ","platforms":{"windows":)" + kWin + R"(,"linux":{"url":"https:\/\/h\/l\u00e9\t ","sha256":"bb"}}})",
         " 0.7.0 ", "https://h/l\xc3\xa9\t "},
        {"an empty version", R"({"version":"","platforms":)" + kPlatforms + "}", ""},
        {"numbers beyond a double's range in unlisted members",
         R"({"x":1e400,"y":[-1E+999,{"z":1.5e308000}],"big":1)" + std::string(400, '0') +
             R"(,"tiny":1e-400,"version":"0.7.0","platforms":)" + kPlatforms + "}"},
        {"number-like text in strings left as it is",
         R"({"q":"\"1e400","version":"0.7.0","platforms":{"windows":)" + kWin +
             R"(,"linux":{"url":"https://h/1e400","sha256":"bb"}}})",
         "0.7.0", "https://h/1e400"},
        {"a version of 64 bytes", R"({"version":")" + std::string(60, '9') + R"(.0.0","platforms":)" + kPlatforms + "}",
         std::string(60, '9') + ".0.0"},
        {"a version in letters of other scripts", R"({"version":"0.7.0-é日","platforms":)" + kPlatforms + "}",
         "0.7.0-\xc3\xa9\xe6\x97\xa5"},
    };
    for (const auto& c : cases) {
        auto result = up::read_release(c.text);
        // ASSERT stops at the first rejected case and prints its detail, so later cases are not
        // read through a failed get.
        ASSERT_TRUE(std::holds_alternative<up::Release>(result)) << c.what << ": " << reject_detail(c.text);
        const auto& r = std::get<up::Release>(result);
        EXPECT_EQ(r.version, c.version) << c.what;
        EXPECT_EQ(r.platforms.windows.url, "https://h/w.exe") << c.what;
        EXPECT_EQ(r.platforms.windows.sha256, "aa") << c.what;
        EXPECT_EQ(r.platforms.linux.url, c.linux_url) << c.what;
        EXPECT_EQ(r.platforms.linux.sha256, "bb") << c.what;
    }
}

TEST(ReadRelease, UnreadableForms) {
    struct Case {
        const char* what;
        std::string text;
        std::string detail;  // part of the reader's words
    };
    // 200 nested arrays go past the depth bound of 128 even though the value would only be
    // skipped.
    const std::string deep_extra = std::string(200, '[') + std::string(200, ']');
    // A 65-byte version is rejected where 64 passed. Line feeds, bells, C1 controls, a
    // right-to-left override and a zero-width joiner are each rejected inside the version, as is a
    // number beyond range where a string or hash is expected.
    const Case cases[] = {
        {"no linux", R"({"version":"0.7.0","platforms":{"windows":)" + kWin + "}}", "missing field `linux`"},
        {"no version", R"({"platforms":)" + kPlatforms + "}", "missing field `version`"},
        {"no url", R"({"version":"0.7.0","platforms":{"windows":{"sha256":"aa"},"linux":)" + kLin + "}}",
         "missing field `url`"},
        {"sha256 as a number",
         R"({"version":"0.7.0","platforms":{"windows":{"url":"https://h/w.exe","sha256":12},"linux":)" + kLin + "}}",
         "invalid type: integer"},
        {"version as null", R"({"version":null,"platforms":)" + kPlatforms + "}", "invalid type: null"},
        {"version as a number", R"({"version":0.7,"platforms":)" + kPlatforms + "}", "invalid type: floating point"},
        {"version as an array", R"({"version":["0.7"],"platforms":)" + kPlatforms + "}", "invalid type: sequence"},
        {"platforms as a string", R"({"version":"0.7.0","platforms":"all"})", "expected struct Platforms"},
        {"windows as null", R"({"version":"0.7.0","platforms":{"windows":null,"linux":)" + kLin + "}}",
         "expected struct Package"},
        {"the document a string", R"("0.7.0")", "expected struct Release"},
        {"the document a number", "7", "expected struct Release"},
        {"version twice", R"({"version":"0.7.0","version":"0.8.0","platforms":)" + kPlatforms + "}",
         "duplicate field `version`"},
        {"url twice",
         R"({"version":"0.7.0","platforms":{"windows":{"url":"https://h/a","url":"https://h/b","sha256":"aa"},"linux":)" +
             kLin + "}}",
         "duplicate field `url`"},
        {"linux twice", R"({"version":"0.7.0","platforms":{"windows":)" + kWin + R"(,"linux":)" + kLin + R"(,"linux":)" +
             kLin + "}}",
         "duplicate field `linux`"},
        {"a release array of one", R"(["0.7.0"])", "invalid length 1, expected struct Release with 2 elements"},
        {"a release array of three", R"(["0.7.0",)" + kPlatforms + R"(,"x"])",
         "invalid length 3, expected struct Release with 2 elements"},
        {"a package array of three", R"({"version":"0.7.0","platforms":{"windows":["https://h/w.exe","aa",""],"linux":)" +
             kLin + "}}",
         "expected struct Package with 2 elements"},
        {"a platforms array of none", R"({"version":"0.7.0","platforms":[]})",
         "invalid length 0, expected struct Platforms with 2 elements"},
        {"an array holding a wrong type", R"(["0.7.0",[["https://h/w.exe",1],["https://h/l","bb"]]])",
         "invalid type: integer"},
        {"member names compared with case", R"({"Version":"0.7.0","platforms":)" + kPlatforms + "}",
         "missing field `version`"},
        {"a byte-order mark in front", "\xEF\xBB\xBF" + kManifest, ""},
        {"a form feed in front", "\f" + kManifest, ""},
        {"a no-break space after", kManifest + "\xC2\xA0", ""},
        {"a second value after", kManifest + " {}", ""},
        {"an empty body", "", ""},
        {"white space only", " \n", ""},
        {"cut short", kManifest.substr(0, kManifest.size() - 1), ""},
        {"a comment", "/* release */" + kManifest, ""},
        {"a trailing comma", R"({"version":"0.7.0","platforms":)" + kPlatforms + ",}", ""},
        {"invalid UTF-8 in a string", R"({"version":"0.7.)" "\xff" R"(","platforms":)" + kPlatforms + "}", ""},
        {"a lone surrogate escape", R"({"version":"\ud800","platforms":)" + kPlatforms + "}", ""},
        {"a number beyond range as the version", R"({"version":1e400,"platforms":)" + kPlatforms + "}",
         "invalid type: floating point"},
        {"a number beyond range in a record array", R"(["0.7.0",[["https://h/w.exe",-1e999],["https://h/l","bb"]]])",
         "invalid type: floating point"},
        {"a number beyond range in a document cut short", R"({"x":1e400,"version":"0.7.0")", ""},
        {"a version of 65 bytes", R"({"version":")" + std::string(61, '9') + R"(.0.0","platforms":)" + kPlatforms + "}",
         "version"},
        {"a version of 20 MB", R"({"version":")" + std::string(20u << 20, '7') + R"(","platforms":)" + kPlatforms + "}",
         "version"},
        {"a line feed in the version", R"({"version":"0.7.0\nNow install","platforms":)" + kPlatforms + "}", "version"},
        {"a bell in the version", R"({"version":"0.7\u0007","platforms":)" + kPlatforms + "}", "version"},
        {"a C1 control in the version", R"({"version":"0.7\u009b","platforms":)" + kPlatforms + "}", "version"},
        {"a right-to-left override in the version", R"({"version":"0.7.0\u202e","platforms":)" + kPlatforms + "}",
         "version"},
        {"a zero-width joiner in the version", R"({"version":"0.7\u200d.0","platforms":)" + kPlatforms + "}",
         "version"},
        {"a skipped value nested too deep", R"({"x":)" + deep_extra + R"(,"version":"0.7.0","platforms":)" + kPlatforms + "}",
         "recursion limit"},
    };
    for (const auto& c : cases) {
        auto result = up::read_release(c.text);
        // ASSERT ends the loop at the first case that is wrongly accepted.
        ASSERT_TRUE(std::holds_alternative<up::ManifestError>(result)) << c.what;
        const auto& detail = std::get<up::ManifestError>(result).detail;
        // Every rejection must explain itself, even when the case lists no expected words.
        EXPECT_FALSE(detail.empty()) << c.what;
        // find("") returns 0, so cases with an empty expected detail pass on any non-empty text.
        EXPECT_NE(detail.find(c.detail), std::string::npos) << c.what << ": " << detail;
    }
}

TEST(ReadRelease, SkippedValuesMayNestUpToTheLimit) {
    // 126 levels inside the release's own object stay within the bound of 128.
    const std::string nested = std::string(126, '[') + std::string(126, ']');
    const std::string text = R"({"x":)" + nested + R"(,"version":"0.7.0","platforms":)" + kPlatforms + "}";
    // A failure prints the rejection detail, for instance a recursion-limit message if the bound
    // were lower.
    EXPECT_TRUE(std::holds_alternative<up::Release>(up::read_release(text))) << reject_detail(text);
}
