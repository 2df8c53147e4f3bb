/*
 * Checks that chunks_with_ids takes the chunks named by a list of ids out of a day's chunks,
 * keeping the day's order and copying each match once and whole.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pages/timeline/selection_bar.h"

namespace qm::timeline {
namespace {

// Builds a 60-second activity chunk whose start is derived from its id, so chunks differ in time
// as well as in id.
db::Chunk chunk(int64_t id) {
    db::Chunk c;
    c.id = id;
    c.start_ts = id * 100;
    c.end_ts = id * 100 + 60;
    c.kind = "activity";
    return c;
}

std::vector<int64_t> ids_of(const std::vector<db::Chunk>& chunks) {
    std::vector<int64_t> out;
    for (const db::Chunk& c : chunks) out.push_back(c.id);
    return out;
}

TEST(ChunksWithIds, KeepsTheChunksOrderAndCopiesEachOnce) {
    const std::vector<db::Chunk> day = {chunk(3), chunk(1), chunk(7), chunk(5)};
    struct Case {
        std::vector<int64_t> ids;
        std::vector<int64_t> expected;
    };
    // Output follows the day's order 3, 1, 7, 5 whatever order the ids come in; repeated ids yield
    // one copy and unknown ids are dropped.
    const Case cases[] = {
        {{}, {}},
        {{7, 3}, {3, 7}},
        {{5, 5, 5}, {5}},
        {{42, 99}, {}},
        {{1, 42, 5}, {1, 5}},
        {{5, 7, 1, 3}, {3, 1, 7, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids_of(chunks_with_ids(day, c.ids)), c.expected);
    }
}

TEST(ChunksWithIds, CopiesWholeChunks) {
    db::Chunk c = chunk(9);
    c.title = "Editor";
    c.project_id = 4;
    const std::vector<db::Chunk> out = chunks_with_ids({c}, {9});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].title, "Editor");
    EXPECT_EQ(out[0].project_id, 4);
    EXPECT_EQ(out[0].end_ts, c.end_ts);
}

}  // namespace
}  // namespace qm::timeline
