#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "main/shell/layout.h"
#include "text/text.h"

namespace qm {
namespace {

// Ten points per character (code point), so widths are easy to reason about.
float ten_per_char(std::string_view s) {
    float n = 0;
    for (char c : s)
        if (!text::is_continuation(static_cast<unsigned char>(c))) n += 10.0f;
    return n;
}

TEST(FitWithEllipsis, KeepsTheLongestStartThatFits) {
    const std::string long_title = "Quarterly planning with the whole team " + std::string(200, 'x');
    const struct {
        std::string text;
        float width;
        std::string shown;
    } cases[] = {
        {"Standup", 70.0f, "Standup"},             // fits exactly: drawn whole
        {"Standup call", 100.0f, "Standup..."},    // the longest start that fits with "..."
        {"Weekly planning", 100.0f, "Weekly..."},  // "Weekly " fits and loses its trailing blank
        {"Planning", 30.0f, "..."},                // nothing is left of the text
        {"Planning", 10.0f, "..."},                // even "..." does not fit: nothing is left
        {"", 50.0f, ""},
        {"\u65e5\u672c\u8a9e\u306e\u4f1a\u8b70", 50.0f, "\u65e5\u672c..."},
        {long_title, 200.0f, "Quarterly plannin..."},
        {long_title, 420.0f, "Quarterly planning with the whole team..."},
        {long_title, 600.0f, "Quarterly planning with the whole team xxxxxxxxxxxxxxxxxx..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_with_ellipsis(c.text, c.width, ten_per_char), c.shown) << c.text << " in " << c.width;
    }
}

// A title of any length is cut by measuring only starts about as long as what can show: a calendar
// may hold a title of hundreds of megabytes, and each frame draws it again.
TEST(FitWithEllipsis, MeasuresOnlyWhatCouldShow) {
    const std::string huge(20'000'000, 'a');
    std::size_t longest = 0;
    const auto measured = [&](std::string_view s) {
        longest = std::max(longest, s.size());
        return ten_per_char(s);
    };
    EXPECT_EQ(fit_with_ellipsis(huge, 300.0f, measured), std::string(27, 'a') + "...");
    EXPECT_LE(longest, 64u);
}

}  // namespace
}  // namespace qm
