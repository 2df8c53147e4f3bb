#include "brief/brief_prompt.h"

#include <gtest/gtest.h>

using qm::brief::build_brief_prompt;
using qm::db::FiledTotal;

TEST(BriefPrompt, BuildsTheGoalAndOneLinePerFiledTotal) {
    struct Case {
        const char* what;
        std::string goal;
        std::vector<FiledTotal> rows;
        std::string expected;
    };
    const std::string head = "\n\nApproved filed time only:\n";
    const std::string fallback = "Goal: Create a clear client-ready weekly summary.";
    const std::vector<Case> cases = {
        {"the worked example", "", {{"Acme", "Design", 5400}, {"Beta", "", 1800}},
         fallback + head + "- Project: Acme | Task: Design | Duration: 1h 30m\n- Project: Beta | Duration: 30m\n"},
        {"no rows ends after the heading", "Weekly note", {}, "Goal: Weekly note" + head},
        {"spaces and line feeds only give the default goal", " \n\t \n ", {}, fallback + head},
        {"the goal is trimmed at both ends, inner line feeds kept", "  First line\nsecond line \n", {},
         "Goal: First line\nsecond line" + head},
        {"durations follow the duration text", "g",
         {{"P", "", 45}, {"P", "", 1800}, {"P", "", 3900}, {"P", "", 0}},
         "Goal: g" + head +
             "- Project: P | Duration: 45s\n- Project: P | Duration: 30m\n- Project: P | Duration: 1h 05m\n"
             "- Project: P | Duration: 0s\n"},
        {"names go in as they are", "g", {{"A | B\nC", "\"quoted\" \\ task", 60}},
         "Goal: g" + head + "- Project: A | B\nC | Task: \"quoted\" \\ task | Duration: 1m\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(build_brief_prompt(c.goal, c.rows), c.expected) << c.what;
}
