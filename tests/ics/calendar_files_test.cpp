// Finding calendar files in the home folder, and importing one into the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/meetings.h"
#include "ics/calendar_files.h"
#include "platform/platform.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::ics {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> saved(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A private home folder; HOME and USERPROFILE come back as they were.
struct HomeTest : ::testing::Test {
    test::TempEnv env{"Europe/Berlin"};
    std::optional<std::string> home = saved("HOME");
    std::optional<std::string> profile = saved("USERPROFILE");
    std::string root = env.root + "/home";

    HomeTest() {
        fs::create_directories(root);
        test::set_env("HOME", root.c_str());
        test::set_env("USERPROFILE", nullptr);
    }
    ~HomeTest() override {
        test::set_env("HOME", home ? home->c_str() : nullptr);
        test::set_env("USERPROFILE", profile ? profile->c_str() : nullptr);
    }
    std::string put(const std::string& relative, const std::string& content = "x") {
        const std::string path = root + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_TRUE(platform::write_file(path, content));
        return path;
    }
};

TEST(CalendarFileNames, ExtensionRuleAndFileName) {
    const struct {
        const char* path;
        bool ics;
        const char* name;
    } cases[] = {
        {"/h/Downloads/team.ics", true, "team.ics"},
        {"Team.ICS", true, "Team.ICS"},
        {"team.Ics", true, "team.Ics"},
        {"a.b.ics", true, "a.b.ics"},
        {"..ics", true, "..ics"},
        {"team.ics.txt", false, "team.ics.txt"},
        {"ics", false, "ics"},
        {".ics", false, ".ics"},
        {"team.icsx", false, "team.icsx"},
        {"team.ic", false, "team.ic"},
        {"/h/x.ics/", true, "x.ics"},
        {"/h/x.ics/..", false, ""},
        {"", false, ""},
        {"/", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(has_ics_extension(c.path), c.ics);
        EXPECT_EQ(file_name_of(c.path), c.name);
    }
}

TEST(CalendarFileNames, PathOrderIsByComponentThenBytes) {
    EXPECT_TRUE(path_less("/h/Desktop/z.ics", "/h/Documents/a.ics"));
    EXPECT_TRUE(path_less("/h/Documents/z.ics", "/h/Downloads/a.ics"));
    EXPECT_TRUE(path_less("/h/Downloads/Z.ics", "/h/Downloads/a.ics"));  // capitals first
    // Whole components are compared, so "a/b" comes before "a-b" though '-' is below '/'.
    EXPECT_TRUE(path_less("/h/a/b.ics", "/h/a-b.ics"));
    EXPECT_FALSE(path_less("/h/a-b.ics", "/h/a/b.ics"));
    EXPECT_FALSE(path_less("/h//a.ics", "/h/a.ics"));
    EXPECT_FALSE(path_less("/h/a.ics", "/h//a.ics"));
}

TEST_F(HomeTest, FindsCalendarFilesInTheThreeFolders) {
    put("Downloads/Team.ICS");
    put("Downloads/team.Ics");
    put("Downloads/team.ics.txt");
    put("Downloads/ics");
    put("Downloads/.ics");
    put("Downloads/team.icsx");
    put("Downloads/sub/deep.ics");
    put("Desktop/b.ics");
    put("Pictures/p.ics");
    fs::create_directories(root + "/Documents/folder.ics");  // taken: the kind is not checked
    const std::vector<std::string> want = {root + "/Desktop/b.ics", root + "/Documents/folder.ics",
                                           root + "/Downloads/Team.ICS", root + "/Downloads/team.Ics"};
    EXPECT_EQ(find_calendar_files(), want);
}

TEST_F(HomeTest, KeepsTheFirstTwelveInPathOrder) {
    for (const char* folder : {"Downloads", "Documents", "Desktop"})
        for (const char* name : {"e", "d", "c", "b", "a"}) put(std::string(folder) + "/" + name + ".ics");
    std::vector<std::string> want;
    for (const char* folder : {"Desktop", "Documents"})
        for (const char* name : {"a", "b", "c", "d", "e"}) want.push_back(root + "/" + folder + "/" + name + ".ics");
    want.push_back(root + "/Downloads/a.ics");
    want.push_back(root + "/Downloads/b.ics");
    EXPECT_EQ(find_calendar_files(), want);
}

TEST_F(HomeTest, HomeThenUserProfileThenNothing) {
    put("Downloads/home.ics");
    const std::string other = env.root + "/profile";
    fs::create_directories(other + "/Desktop");
    ASSERT_TRUE(platform::write_file(other + "/Desktop/profile.ics", std::string("x")));
    test::set_env("USERPROFILE", other.c_str());
    EXPECT_EQ(find_calendar_files(), std::vector<std::string>{root + "/Downloads/home.ics"});
    test::set_env("HOME", nullptr);
    EXPECT_EQ(find_calendar_files(), std::vector<std::string>{other + "/Desktop/profile.ics"});
    test::set_env("USERPROFILE", nullptr);
    EXPECT_TRUE(find_calendar_files().empty());
}

TEST_F(HomeTest, AFolderThatCannotBeListedIsSkipped) {
    put("Desktop");  // a file where the folder should be
    put("Downloads/b.ics");
    EXPECT_EQ(find_calendar_files(), std::vector<std::string>{root + "/Downloads/b.ics"});
}

constexpr const char* kThree =
    "BEGIN:VCALENDAR\r\n"
    "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260310T090000\r\nDTEND:20260310T094500\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20260310T110000\r\nDTEND:20260310T120000\r\nSUMMARY:Review\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20260310T150000Z\r\nSUMMARY:Call\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

struct Import : HomeTest {
    db::Db db = test::open_store_or_fail();
};

TEST_F(Import, ThreeNewThenThreeAlreadyThere) {
    const std::string path = put("Downloads/team.ics", kThree);
    EXPECT_EQ(import_ics_file(db, path), "3 meetings imported (0 already there).");
    EXPECT_EQ(db::calendar_event_count(db), 3);
    EXPECT_EQ(import_ics_file(db, path), "0 meetings imported (3 already there).");
    EXPECT_EQ(db::calendar_event_count(db), 3);
    const auto stored = db::events_in_range(db, 0, INT64_MAX);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].summary, "Standup");
    EXPECT_EQ(stored[0].end_ts - stored[0].start_ts, 2700);
    EXPECT_EQ(stored[2].summary, "Call");
}

TEST_F(Import, SentencesForWhatCannotBeRead) {
    fs::create_directories(root + "/folder.ics");
    const std::string utf16 = put("utf16.ics", std::string("\xFF\xFE" "B\0E\0G\0I\0N\0", 12));
    const std::string latin1 = put("latin1.ics", "BEGIN:VEVENT\nSUMMARY:Caf\xE9\nDTSTART:20260310T090000\nEND:VEVENT\n");
    const std::string all_day = put("allday.ics", "BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:20260310\nEND:VEVENT\n");
    const std::string text = put("notes.ics", "just some notes\n");
    const std::string empty = put("empty.ics", "");
    const struct {
        std::string path;
        std::string sentence;
    } cases[] = {
        {root + "/missing.ics", "Could not read " + root + "/missing.ics"},
        {"", "Could not read "},
        {root + "/folder.ics", "Could not read " + root + "/folder.ics"},
        {utf16, "Could not read " + utf16},
        {latin1, "Could not read " + latin1},
        {all_day, "No meetings with a start and end time in that file."},
        {text, "No meetings with a start and end time in that file."},
        {empty, "No meetings with a start and end time in that file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(import_ics_file(db, c.path), c.sentence);
    }
    EXPECT_EQ(db::calendar_event_count(db), 0);
}

TEST_F(Import, AnEventClosedTwiceCountsOnceEachWay) {
    const std::string path =
        put("twice.ics", "BEGIN:VEVENT\nUID:a\nDTSTART:20260310T090000\nEND:VEVENT\nEND:VEVENT\n");
    EXPECT_EQ(import_ics_file(db, path), "1 meetings imported (1 already there).");
}

TEST_F(Import, AFailedStoreCountsAsAlreadyThere) {
    const std::string path = put("team.ics", kThree);
    db::Db closed;  // no connection: every insert fails
    EXPECT_EQ(import_ics_file(closed, path), "0 meetings imported (3 already there).");
}

}  // namespace
}  // namespace qm::ics
