/*
 * Tests the settings page's actions: parsing and storing the idle threshold, choosing the updates
 * line, toggling autostart and installing an offered release. Each test runs one action against a
 * temporary environment or a served release. It checks both what the action returns and what it
 * leaves behind: a stored setting, a wake signal, a file on disk or a request to close the window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture/wake.h"
#include "db/settings.h"
#include "pages/settings/settings_actions.h"
#include "platform/platform.h"
#include "support/store.h"
#include "support/temp_env.h"
#include "update/release_host_fixture.h"

namespace qm {
namespace {

// Only an optional single sign followed by ASCII decimal digits parses. Leading zeros are allowed,
// so "+045" is 45. Blanks anywhere, units, exponents, hex and digits of other scripts are refused,
// and anything outside int64 gives nullopt.
TEST(ParseIdleText, OnlyASignedDecimalInRange) {
    struct Case {
        std::string text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"300", 300},
        {"+045", 45},
        {"-300", -300},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-3", std::nullopt},
        {" 300", std::nullopt},
        {"300 ", std::nullopt},
        {"3 00", std::nullopt},
        {"30s", std::nullopt},
        {"3e2", std::nullopt},
        {"0x30", std::nullopt},
        {"\xd9\xa3\xd9\xa0", std::nullopt},  // digits of another script
    };
    for (const auto& c : cases) EXPECT_EQ(pages::parse_idle_text(c.text), c.value) << '"' << c.text << '"';
}

TEST(StoreIdleText, StoresANumberInPlainDecimalRaisedToTheFloorAndWakesTheRecorder) {
    test::TempEnv env;
    db::Db db = test::open_store_or_fail();
    ASSERT_TRUE(db.connection);
    auto [sender, receiver] = capture::make_wake_channel();
    struct Case {
        std::string typed;
        std::optional<std::string> stored;
    };
    // A refused entry keeps the last stored value, so expected carries over between cases.
    // Accepted values under 30 are stored as 30: "29", "3" and "-300" all become "30". "+0130" is
    // stored as "130" and "0300" as "300".
    const Case cases[] = {
        {"30", "30"},         {"+045", "45"},       {"29", "30"},    {"3", "30"},
        {"-300", "30"},       {"+0130", "130"},     {"", std::nullopt}, {"4 5", std::nullopt},
        {" 45", std::nullopt}, {"-", std::nullopt}, {"0300", "300"}, {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", std::nullopt},
    };
    db::set_setting(db, "idle_secs", "120");
    std::string expected = "120";
    for (const auto& c : cases) {
        EXPECT_EQ(pages::store_idle_text(db, sender, c.typed), c.stored) << c.typed;
        if (c.stored) expected = *c.stored;
        EXPECT_EQ(db::get_setting(db, "idle_secs", ""), expected) << c.typed;
        // Exactly one wake per stored value: the first poll sees it only when something was
        // stored, and the second poll shows the signal was not queued twice.
        EXPECT_EQ(capture::wake_poll(receiver), c.stored.has_value()) << c.typed;
        EXPECT_FALSE(capture::wake_poll(receiver));
    }
}

// A running check wins over any offered release; otherwise an offer shows Install and no offer
// shows Check.
TEST(UpdatesLine, ChecksThenOfferThenButton) {
    update::Release r;
    r.version = "0.7.0";
    EXPECT_EQ(pages::updates_line(true, r), pages::UpdatesLine::Checking);
    EXPECT_EQ(pages::updates_line(true, std::nullopt), pages::UpdatesLine::Checking);
    EXPECT_EQ(pages::updates_line(false, r), pages::UpdatesLine::Install);
    EXPECT_EQ(pages::updates_line(false, std::nullopt), pages::UpdatesLine::Check);
}

TEST(ChangeAutostart, SentencesForEachOutcome) {
    test::TempEnv env;
    EXPECT_EQ(pages::change_autostart(true), "Quillmere will start in the taskbar and record from log in.");
    EXPECT_TRUE(std::filesystem::exists(env.config + "/autostart/quillmere.desktop"));
    EXPECT_EQ(pages::change_autostart(false), "Quillmere will only record while it is open.");
    // Disabling a second time finds no file to remove, so the OS error is passed into the sentence
    // instead of a success message.
    EXPECT_EQ(pages::change_autostart(false), "Could not change that: No such file or directory (os error 2)");
}

// Joins a gtest fixture with the release-host fixture that supplies serve, server and source.
struct InstallOfferedTest : ::testing::Test, test::ReleaseHostFixture {};

TEST_F(InstallOfferedTest, SuccessSaysSoAndAsksTheWindowToClose) {
    const std::string installer = "#!/bin/sh\n";
    serve("/q", 200, installer);
    update::Release r;
    r.version = "0.7.0";
    r.platforms.linux = {server.url("/q"), test::sha256_hex(installer)};
    const auto outcome = pages::install_offered(r, source());
    EXPECT_EQ(outcome.sentence, "Verified 0.7.0 is installing. Quillmere will close and reopen from the updated app.");
    EXPECT_TRUE(outcome.close_window);

    // 64 characters that do not match the served installer's digest make verification fail, so the
    // outcome asks for no close.
    r.platforms.linux.sha256 = std::string(64, 'a');
    const auto failed = pages::install_offered(r, source());
    EXPECT_EQ(failed.sentence, "Update verification failed. Nothing was installed.");
    EXPECT_FALSE(failed.close_window);
}

}  // namespace
}  // namespace qm
