/*
 * Checks three pieces of the main window's support code. Toggling pause writes the paused setting,
 * wakes the recorder through the wake channel and sets the status sentence. The file also checks
 * the eight resize zones of a 1240 by 860 window, and the decoding of the embedded wordmark PNG
 * and of input that is not a PNG. The pause tests share a fixture whose store is opened inside a
 * temporary environment.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture/wake.h"
#include "db/settings.h"
#include "main/panels.h"
#include "main/shell/wordmark.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm {
namespace {

struct PauseTest : ::testing::Test {
    // Declared before db, so the temporary environment exists before SetUp opens the store and is
    // destroyed only after the store.
    test::TempEnv env;
    db::Db db;
    void SetUp() override {
        db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
    }
};

TEST_F(PauseTest, PausingStoresTheFlagWakesTheRecorderAndSaysSo) {
    auto [sender, receiver] = capture::make_wake_channel();
    std::string status = "earlier sentence";
    // The first argument is the state before the toggle, so false here pauses.
    toggle_pause(false, db, sender, status);
    EXPECT_EQ(db::get_setting(db, "paused", "missing"), "1");
    EXPECT_EQ(status, "Paused. Nothing is being recorded.");
    EXPECT_TRUE(capture::wake_poll(receiver));
    // Each toggle posts exactly one wake, so the second poll finds none left.
    EXPECT_FALSE(capture::wake_poll(receiver));
    EXPECT_TRUE(paused_setting(db));

    toggle_pause(true, db, sender, status);
    EXPECT_EQ(db::get_setting(db, "paused", "missing"), "0");
    EXPECT_EQ(status, "Recording.");
    EXPECT_TRUE(capture::wake_poll(receiver));
    EXPECT_FALSE(paused_setting(db));
}

TEST_F(PauseTest, OnlyExactlyOneReadsAsPaused) {
    EXPECT_FALSE(paused_setting(db));  // no row
    // Only the exact text "1" reads as paused; a leading space, another word or an empty value
    // does not.
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"0", false}, {"yes", false}, {" 1", false}, {"", false}};
    for (const auto& [stored, paused] : cases) {
        db::set_setting(db, "paused", stored);
        EXPECT_EQ(paused_setting(db), paused) << "'" << stored << "'";
    }
}

TEST(ResizeZones, EightSixPointZonesAlongTheEdges) {
    struct Case {
        int index;
        ZoneRect rect;
    };
    // Indices 0 to 3 are the 6 by 6 corners, 4 and 5 are the top and bottom edges between the
    // corners, and 6 and 7 are the left and right edges. For example, zone 1 runs from x 1234
    // (1240 - 6) to 1240.
    const Case cases[] = {
        {0, {0, 0, 6, 6}},        {1, {1234, 0, 1240, 6}},  {2, {0, 854, 6, 860}},   {3, {1234, 854, 1240, 860}},
        {4, {6, 0, 1234, 6}},     {5, {6, 854, 1234, 860}}, {6, {0, 6, 6, 854}},     {7, {1234, 6, 1240, 854}},
    };
    for (const Case& c : cases) {
        const ZoneRect z = resize_zone_rect(c.index, 1240, 860);
        EXPECT_FLOAT_EQ(z.x0, c.rect.x0) << c.index;
        EXPECT_FLOAT_EQ(z.y0, c.rect.y0) << c.index;
        EXPECT_FLOAT_EQ(z.x1, c.rect.x1) << c.index;
        EXPECT_FLOAT_EQ(z.y1, c.rect.y1) << c.index;
    }
}

TEST(Wordmark, EmbeddedPictureDecodesAtItsSize) {
    auto image = decode_png(quillmere_wordmark_png, quillmere_wordmark_png_size);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 1959);
    EXPECT_EQ(image->height, 559);
    // Four bytes per pixel: 1959 × 559 × 4 = 4,380,324 bytes.
    ASSERT_EQ(image->pixels.size(), 1959u * 559u * 4u);
    // The corner is transparent, the picture is not empty.
    EXPECT_EQ(image->pixels[3], 0);
    bool any_opaque = false;
    // Starting at 3 and stepping by 4 visits only the alpha bytes.
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) any_opaque = any_opaque || image->pixels[i] == 255;
    EXPECT_TRUE(any_opaque);
}

TEST(Wordmark, BytesThatAreNoPngDoNotDecode) {
    const unsigned char junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    EXPECT_FALSE(decode_png(junk, sizeof junk).has_value());
    // The real picture cut to its first 40 bytes must not decode either.
    EXPECT_FALSE(decode_png(quillmere_wordmark_png, 40).has_value());
    EXPECT_FALSE(decode_png(nullptr, 0).has_value());
}

}  // namespace
}  // namespace qm
