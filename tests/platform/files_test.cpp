#include <cstring>
#include <filesystem>
#include <cerrno>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/temp_env.h"

namespace pf = qm::platform;

TEST(OsErrorText, IsTheSystemMessageWithTheNumber) {
    EXPECT_EQ(pf::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(pf::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(Files, WriteReplacesWholeAndReadGivesTheBytes) {
    qm::test::TempEnv env;
    const std::string path = env.root + "/a.txt";
    ASSERT_TRUE(pf::write_file(path, std::string("first, longer text")));
    ASSERT_TRUE(pf::write_file(path, std::string("second")));
    auto bytes = pf::read_file(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second");
}

TEST(Files, ErrorsCarryTheirCodeAndText) {
    qm::test::TempEnv env;
    pf::FileError error;
    EXPECT_FALSE(pf::read_file(env.root + "/missing", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.text, "No such file or directory (os error 2)");
    EXPECT_FALSE(pf::write_file(env.root + "/no/such/folder/x", std::string("x"), &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST(Files, ExclusiveCreateKeepsTheFirstWriter) {
    qm::test::TempEnv env;
    const std::string path = env.root + "/once";
    ASSERT_TRUE(pf::create_file_exclusive(path, "one", 3, 0600));
    pf::FileError error;
    EXPECT_FALSE(pf::create_file_exclusive(path, "two", 3, 0600, &error));
    EXPECT_EQ(error.code, EEXIST);
    auto bytes = pf::read_file(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "one");
}

TEST(Files, AtomicWriteLeavesNoTemporaryBehind) {
    qm::test::TempEnv env;
    const std::string path = env.root + "/k";
    ASSERT_TRUE(pf::write_file_atomic(path, "abc", 3, 0600));
    ASSERT_TRUE(pf::write_file_atomic(path, "defg", 4, 0600));
    auto bytes = pf::read_file(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "defg");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(env.root)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(Files, MakeDirsAndAbsolutePath) {
    qm::test::TempEnv env;
    EXPECT_TRUE(pf::make_dirs(env.root + "/x/y/z"));
    EXPECT_TRUE(pf::is_directory(env.root + "/x/y/z"));
    EXPECT_TRUE(pf::make_dirs(env.root + "/x/y/z"));  // already there
    ASSERT_TRUE(pf::write_file(env.root + "/file", std::string("f")));
    EXPECT_FALSE(pf::make_dirs(env.root + "/file/sub"));
    EXPECT_EQ(pf::absolute_path("/a/b"), "/a/b");
    const std::string rel = pf::absolute_path("./Quillmere");
    EXPECT_EQ(rel.front(), '/');
    EXPECT_EQ(rel.substr(rel.size() - 10), "/Quillmere");
}

TEST(Env, DataBaseFolderPrecedence) {
    qm::test::TempEnv env;
    struct Case {
        const char* local;
        const char* xdg;
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"/l", "/x", "/h", "/l"},
        {nullptr, "/x", "/h", "/x"},
        {nullptr, "relative", "/h", "/h/.local/share"},
        {nullptr, nullptr, "/h", "/h/.local/share"},
        {nullptr, nullptr, nullptr, "."},
        {"", "/x", "/h", ""},  // set but empty is still the base
    };
    for (const Case& c : cases) {
        qm::test::set_env("LOCALAPPDATA", c.local);
        qm::test::set_env("XDG_DATA_HOME", c.xdg);
        qm::test::set_env("HOME", c.home);
        EXPECT_EQ(pf::data_base_dir(), c.want) << (c.local ? c.local : "-") << " " << (c.xdg ? c.xdg : "-");
    }
    qm::test::set_env("LOCALAPPDATA", "\xff\xfe");
    qm::test::set_env("XDG_DATA_HOME", nullptr);
    qm::test::set_env("HOME", "/h");
    EXPECT_EQ(pf::data_base_dir(), "/h/.local/share") << "a value that is not UTF-8 counts as unset";
}

TEST(Random, FillsDistinctBytes) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(pf::random_bytes(a, sizeof a));
    ASSERT_TRUE(pf::random_bytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}
