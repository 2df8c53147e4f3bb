/*
 * Checks the Timeline's text helpers: labels by block kind, the project and task caption, search
 * headings and row dates, and that a search row with control characters draws like its printable
 * form on a single line. Drawing is measured in a headless frame by reading the vertices that one
 * call adds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "pages/timeline/search_results_draw.h"
#include "pages/timeline/entry_text.h"
#include "text/text.h"
#include "support/headless_ui.h"
#include "support/temp_env.h"

namespace qm::timeline {
namespace {

TEST(TimelineText, BlockLabelsAndProjectTexts) {
    db::Chunk c;
    c.app = "Code";
    // idle and untracked get fixed labels; every other kind, including an unknown one, shows the
    // block's app.
    for (const auto& [kind, label] : {std::pair{"idle", "Away"}, std::pair{"untracked", "Not recorded"},
                                      std::pair{"activity", "Code"}, std::pair{"manual", "Code"},
                                      std::pair{"odd", "Code"}}) {
        c.kind = kind;
        EXPECT_EQ(block_label(c), label) << kind;
    }

    db::Project acme{3, "Acme", {}, {{30, "Design"}, {31, "Build"}}};
    db::Project other{4, "Other", {}, {{40, "Misc"}}};
    const std::vector<db::Project> projects{acme, other};
    c.project_id = std::nullopt;
    // A caption needs the block's project in the list. A task shows after a middle dot only when
    // it belongs to that project; otherwise the project name stands alone.
    EXPECT_FALSE(block_project_text(c, projects).has_value());
    c.project_id = 3;
    EXPECT_EQ(block_project_text(c, projects), "Acme");
    c.task_id = 31;
    EXPECT_EQ(block_project_text(c, projects), "Acme \u00b7 Build");
    c.task_id = 40;  // a task of another project is not shown
    EXPECT_EQ(block_project_text(c, projects), "Acme");
    c.project_id = 9;  // not in the list: nothing, however the block is filed
    EXPECT_FALSE(block_project_text(c, projects).has_value());
}

TEST(SearchText, HeadingQuotesTheTrimmedTextAndRowsUseEnglishDates) {
    // The heading trims ASCII whitespace and a leading no-break space, and quotes what remains.
    EXPECT_EQ(search_heading(0, "zzz"), "0 results for \"zzz\"");
    EXPECT_EQ(search_heading(200, "  mail \t"), "200 results for \"mail\"");
    EXPECT_EQ(search_heading(1, "\u00a0caf\u00e9"), "1 results for \"caf\u00e9\"");

    test::TempEnv env("Europe/Berlin");
    // 2026-03-05 08:07:00 UTC is 09:07 in Berlin.
    EXPECT_EQ(search_row_when(1772698020), "Mar 5  09:07");
    // A time the C library cannot convert still gives a text.
    EXPECT_FALSE(search_row_when(std::numeric_limits<int64_t>::max()).empty());
}

// The top and bottom of everything one search row paints.
struct Extent {
    float top = 0;
    float bottom = 0;
};

// The vertex count before drawing marks where this row's vertices begin, so only they are
// measured. The ±1e9 starting values are replaced by the first vertex, and they stay as they are
// if nothing is drawn.
Extent search_row_extent(test::HeadlessUi& ui, const db::Chunk& hit) {
    Extent e;
    ui.frame([&] {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const int before = draw->VtxBuffer.Size;
        search_results({hit});
        e.top = 1e9f;
        e.bottom = -1e9f;
        for (int i = before; i < draw->VtxBuffer.Size; ++i) {
            e.top = std::min(e.top, draw->VtxBuffer[i].pos.y);
            e.bottom = std::max(e.bottom, draw->VtxBuffer[i].pos.y);
        }
    });
    return e;
}

// Each case is compared with the same row built from text::printable in advance: equal extents
// show the row draws the printable form. A height within 4 points of the plain row shows that no
// line break survived.
TEST(SearchText, RowsKeepRecordedTextOnOneLine) {
    test::TempEnv env("UTC");
    test::HeadlessUi ui{ImVec2(1000, 600)};
    const db::Chunk plain{1, 1772698020, 1772698620, "Editor", "Quarterly report", "activity", {}, {}};
    const Extent one_line = search_row_extent(ui, plain);
    struct Case {
        const char* app;
        const char* title;
    } cases[] = {
        {"Editor", "Quarterly\r\nreport\nsecond line"},
        {"Edi\ntor", "Quarterly report"},
        {"Editor", "\x1B[2J\x07bell\xC2\x85"},
    };
    for (const Case& c : cases) {
        db::Chunk hit = plain;
        hit.app = c.app;
        hit.title = c.title;
        const Extent got = search_row_extent(ui, hit);
        // Drawn as the same row with each control shown as U+FFFD, and no taller than a line.
        db::Chunk shown = plain;
        shown.app = text::printable(c.app);
        shown.title = text::printable(c.title);
        const Extent want = search_row_extent(ui, shown);
        EXPECT_FLOAT_EQ(got.top, want.top) << c.title;
        EXPECT_FLOAT_EQ(got.bottom, want.bottom) << c.title;
        EXPECT_LT(got.bottom - got.top, one_line.bottom - one_line.top + 4.0f) << c.title;
    }
}

}  // namespace
}  // namespace qm::timeline
