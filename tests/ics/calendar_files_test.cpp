// Finding calendar files in the home folder, and importing one into the store.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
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

// Returns `nullopt` when the variable is unset, so restoring it can unset it rather than set it to
// an empty value.
std::optional<std::string> saved(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A private home folder; HOME and USERPROFILE come back as they were.
struct HomeTest : ::testing::Test {
    test::TempEnv env{"Europe/Berlin"};
    // Members initialise in declaration order, so HOME and USERPROFILE are saved before the
    // constructor body changes them.
    std::optional<std::string> home = saved("HOME");
    std::optional<std::string> profile = saved("USERPROFILE");
    std::string root = env.root + "/home";

    // Points HOME at the private folder and unsets USERPROFILE, so searches see only files the
    // case creates.
    HomeTest() {
        fs::create_directories(root);
        test::set_env("HOME", root.c_str());
        test::set_env("USERPROFILE", nullptr);
    }
    // Puts both variables back, unsetting any that were unset before.
    ~HomeTest() override {
        test::set_env("HOME", home ? home->c_str() : nullptr);
        test::set_env("USERPROFILE", profile ? profile->c_str() : nullptr);
    }
    // Creates the parent folders, writes the content (by default "x") and returns the full path. A
    // failed write marks the case failed but lets it continue.
    std::string put(const std::string& relative, const std::string& content = "x") {
        const std::string path = root + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_TRUE(platform::write_file(path, content));
        return path;
    }
};

// The extension match ignores case and needs a name before ".ics": ".ics" alone does not count,
// while "..ics" does. A trailing slash is ignored, a path ending in ".." has an empty name, and
// "/" has none.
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
        // Labels any failure in this iteration with the path being checked.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(has_ics_extension(c.path), c.ics);
        EXPECT_EQ(file_name_of(c.path), c.name);
    }
}

// Paths compare component by component, then byte by byte within a component. So Desktop <
// Documents < Downloads, and 'Z' sorts before 'a'.
TEST(CalendarFileNames, PathOrderIsByComponentThenBytes) {
    EXPECT_TRUE(path_less("/h/Desktop/z.ics", "/h/Documents/a.ics"));
    EXPECT_TRUE(path_less("/h/Documents/z.ics", "/h/Downloads/a.ics"));
    EXPECT_TRUE(path_less("/h/Downloads/Z.ics", "/h/Downloads/a.ics"));  // capitals first
    // Whole components are compared, so "a/b" comes before "a-b" though '-' is below '/'.
    EXPECT_TRUE(path_less("/h/a/b.ics", "/h/a-b.ics"));
    EXPECT_FALSE(path_less("/h/a-b.ics", "/h/a/b.ics"));
    // An empty component between doubled slashes is not counted, so neither of these two paths is
    // less than the other.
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
    const std::string target = put("Pictures/target.txt");
    // Only regular files are offered: no folder, FIFO or link to nothing, while a link to a file is.
    fs::create_directories(root + "/Documents/folder.ics");
    // A FIFO named like a calendar file checks that the search leaves out files that are not
    // regular.
    ASSERT_EQ(::mkfifo((root + "/Downloads/x.ics").c_str(), 0600), 0);
    fs::create_symlink(root + "/nothing", root + "/Documents/dangling.ics");
    fs::create_symlink(target, root + "/Documents/linked.ics");
    const std::vector<std::string> want = {root + "/Desktop/b.ics", root + "/Documents/linked.ics",
                                           root + "/Downloads/Team.ICS", root + "/Downloads/team.Ics"};
    EXPECT_EQ(find_calendar_files(), want);
}

// Fifteen files are written in reverse name order, yet the result is the first twelve in path
// order: all of Desktop, all of Documents, then Downloads a and b.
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

// HOME wins while it is set. Once it is unset, USERPROFILE is searched. With neither set, the
// result is empty.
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

// Desktop is a plain file here, so listing it fails, and only that folder is skipped.
TEST_F(HomeTest, AFolderThatCannotBeListedIsSkipped) {
    put("Desktop");  // a file where the folder should be
    put("Downloads/b.ics");
    EXPECT_EQ(find_calendar_files(), std::vector<std::string>{root + "/Downloads/b.ics"});
}

// Two events have floating local times and an end. The third is in UTC and has no DTEND, yet it is
// still imported.
constexpr const char* kThree =
    "BEGIN:VCALENDAR\r\n"
    "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260310T090000\r\nDTEND:20260310T094500\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20260310T110000\r\nDTEND:20260310T120000\r\nSUMMARY:Review\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20260310T150000Z\r\nSUMMARY:Call\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// The store is opened after the private home is set up, as members initialise after the base
// class.
struct Import : HomeTest {
    db::Db db = test::open_store_or_fail();
};

// The second import of the same file adds nothing. Standup runs from 09:00 to 09:45, which is 2700
// s.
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

// A missing file or an empty path gives no OS reason. A folder, /dev/zero and an over-cap file
// give the OS text and code. UTF-16 and Latin-1 bytes are not valid UTF-8 and get the plain
// sentence. Date-only, plain-text and empty files have no timed meetings, and nothing is stored in
// any case.
TEST_F(Import, SentencesForWhatCannotBeRead) {
    fs::create_directories(root + "/folder.ics");
    const std::string utf16 = put("utf16.ics", std::string("\xFF\xFE" "B\0E\0G\0I\0N\0", 12));
    const std::string latin1 = put("latin1.ics", "BEGIN:VEVENT\nSUMMARY:Caf\xE9\nDTSTART:20260310T090000\nEND:VEVENT\n");
    const std::string all_day = put("allday.ics", "BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:20260310\nEND:VEVENT\n");
    const std::string text = put("notes.ics", "just some notes\n");
    const std::string empty = put("empty.ics", "");
    // One byte over the cap, sparse, so the disk holds none of it.
    const std::string large = put("large.ics", "");
    // The file is one byte over `kLargestCalendarFile`, so the size limit refuses it with "File
    // too large".
    fs::resize_file(large, kLargestCalendarFile + 1);
    const struct {
        std::string path;
        std::string sentence;
    } cases[] = {
        {root + "/missing.ics", "Could not read " + root + "/missing.ics"},
        {"", "Could not read "},
        {root + "/folder.ics", "Could not read " + root + "/folder.ics: Is a directory (os error 21)"},
        {"/dev/zero", "Could not read /dev/zero: Invalid argument (os error 22)"},
        {large, "Could not read " + large + ": File too large (os error 27)"},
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

// Opening a FIFO to read can block until a writer appears, so the import runs on another thread
// with a 5 s limit.
TEST_F(Import, AFifoIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = root + "/x.ics";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto sentence = std::async(std::launch::async, [&] { return import_ics_file(db, fifo); });
    // The future from `std::async` blocks in its destructor until the task ends, so a writer must
    // free the import before the case fails.
    if (sentence.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the stuck import go
        if (writer >= 0) ::close(writer);
        FAIL() << "the import waited on the FIFO";
    }
    EXPECT_EQ(sentence.get(), "Could not read " + fifo + ": Invalid argument (os error 22)");
}

// A file within the cap that needs more memory than the process may have: the import says so and
// returns, in a child process whose address space is held to a little more than it uses.
TEST_F(Import, RunningOutOfMemoryEndsTheImportNotTheProgram) {
#ifdef __SANITIZE_ADDRESS__
    // Under the address sanitizer, running out of memory ends the process, so the case is skipped.
    GTEST_SKIP() << "the address sanitizer's allocator ends the process where the program's would throw";
#endif
    // The summary of about 96 MiB keeps the file within the cap while needing more memory than the
    // child is allowed.
    const std::string path = put("huge.ics", "BEGIN:VEVENT\nDTSTART:20260310T090000\nSUMMARY:" +
                                                 std::string(96u * 1024 * 1024, 'x') + "\nEND:VEVENT\n");
    // The pipe carries the child's sentence back to the parent.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Forking keeps the memory limit out of the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        // The first field of /proc/self/statm is the process's total size in pages. Adding 160 MiB
        // to it gives the address-space limit.
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t room = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + 160u * 1024 * 1024;
        const rlimit limit{room, room};
        // If the size cannot be read or the limit cannot be set, the child exits with 2, which
        // fails the exit-status check.
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
        const std::string said = import_ics_file(db, path);
        // `_exit` skips the child's exit handlers and gtest teardown. Exit 3 marks a short write.
        const bool written = ::write(pipe_ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char buffer[512];
    // The parent reads until end of file, which comes once the child exits, because the parent has
    // closed its own write end.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the child did not exit normally, a signal ended it, meaning the import took down the
    // process.
    ASSERT_TRUE(WIFEXITED(status)) << "the import ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The expected sentence carries "Cannot allocate memory", error 12.
    EXPECT_EQ(said, "Could not read " + path + ": Cannot allocate memory (os error 12)");
    // The child shares the store, and its failed import has left nothing in it.
    EXPECT_EQ(db::calendar_event_count(db), 0);
}

// The stray second END:VEVENT makes the report count one new meeting and one already there.
TEST_F(Import, AnEventClosedTwiceCountsOnceEachWay) {
    const std::string path =
        put("twice.ics", "BEGIN:VEVENT\nUID:a\nDTSTART:20260310T090000\nEND:VEVENT\nEND:VEVENT\n");
    EXPECT_EQ(import_ics_file(db, path), "1 meetings imported (1 already there).");
}

// A `Db` with no connection fails every insert. Failed inserts are counted as already there, so
// all three parsed events land in that count.
TEST_F(Import, AFailedStoreCountsAsAlreadyThere) {
    const std::string path = put("team.ics", kThree);
    db::Db closed;  // no connection: every insert fails
    EXPECT_EQ(import_ics_file(closed, path), "0 meetings imported (3 already there).");
}

}  // namespace
}  // namespace qm::ics
