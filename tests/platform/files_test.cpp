/*
 * Drives the platform layer's file and environment helpers against a real temporary folder from
 * TempEnv. It covers whole-file reads and writes, capped reads of files a user names, exclusive
 * creation, atomic replacement, renames without overwrite, mode handling, claiming private folders
 * and choosing base folders from environment variables. Failures are checked through FileError:
 * its code is the errno and its text is os_error_text of that code. Tests that need another
 * account skip unless run as root, and do their account change in a forked child or through chown.
 */
#include <cstring>
#include <filesystem>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/temp_env.h"

namespace pf = qm::platform;

TEST(OsErrorText, IsTheSystemMessageWithTheNumber) {
    // The text is the system message followed by " (os error N)" with the errno number, here 2 and
    // 13.
    EXPECT_EQ(pf::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(pf::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(Files, WriteReplacesWholeAndReadGivesTheBytes) {
    qm::test::TempEnv env;
    const std::string path = env.root + "/a.txt";
    ASSERT_TRUE(pf::write_file(path, std::string("first, longer text")));
    // The second write is shorter, so it must truncate. Without that, the result would read
    // "second longer text": "second" overwrites the six bytes "first," and the rest stays.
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
    // write_file does not create missing parent folders, so a missing folder reports ENOENT as
    // well.
    EXPECT_FALSE(pf::write_file(env.root + "/no/such/folder/x", std::string("x"), &error));
    EXPECT_EQ(error.code, ENOENT);
}

// Files a user names: only regular files, and only up to the cap, are read; nothing waits.
TEST(Files, ReadRegularFileRefusesWhatIsNoFileAndWhatIsTooLarge) {
    qm::test::TempEnv env;
    const std::string small = env.root + "/small.ics";
    ASSERT_TRUE(pf::write_file(small, std::string("0123456789")));
    const std::string link = env.root + "/link.ics";
    ASSERT_EQ(::symlink(small.c_str(), link.c_str()), 0);
    const std::string folder = env.root + "/folder.ics";
    std::filesystem::create_directories(folder);
    // Sparse: larger than the cap without taking the disk.
    const std::string large = env.root + "/large.ics";
    // Sparse file: a 1 GiB logical size, far above the 10-byte cap used below, without taking disk
    // space.
    ASSERT_TRUE(pf::write_file(large, std::string()));
    std::filesystem::resize_file(large, 1024 * 1024 * 1024);
    // code 0 means the read must succeed. Otherwise it is the errno expected. The link is followed
    // to the small file, the folder gives EISDIR, device files give EINVAL, the oversized file
    // EFBIG and the missing one ENOENT.
    const struct {
        std::string path;
        int code;  // 0: read
    } cases[] = {
        {small, 0}, {link, 0}, {folder, EISDIR}, {"/dev/zero", EINVAL}, {"/dev/null", EINVAL},
        {large, EFBIG}, {env.root + "/missing.ics", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        pf::FileError error;
        // The cap of 10 equals the small file's size, so a file exactly at the cap is read.
        const auto bytes = pf::read_regular_file(c.path, 10, &error);
        EXPECT_EQ(bytes.has_value(), c.code == 0);
        if (c.code == 0) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
        } else {
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.text, pf::os_error_text(c.code));
        }
        // is_regular_file is true for the followed link and for the oversized file. It judges the
        // kind of file, not its size.
        EXPECT_EQ(pf::is_regular_file(c.path), c.code == 0 || c.code == EFBIG);
    }
    pf::FileError error;
    // Ten bytes against a cap of 9 is one byte over, which gives EFBIG with its system text.
    EXPECT_FALSE(pf::read_regular_file(small, 9, &error));  // one byte over
    EXPECT_EQ(error.code, EFBIG);
    EXPECT_EQ(error.text, "File too large (os error 27)");
}

// Opening a FIFO for reading normally blocks until a writer appears. Running the read on another
// thread with a 5-second wait turns such a block into a failure.
TEST(Files, ReadRegularFileDoesNotWaitOnAFifo) {
    qm::test::TempEnv env;
    const std::string fifo = env.root + "/x.ics";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] {
        pf::FileError error;
        const bool got = pf::read_regular_file(fifo, 1024, &error).has_value();
        return std::make_pair(got, error.code);
    });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the stuck reader go, so the test fails instead of hanging.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "reading a FIFO waited for a writer";
    }
    // A FIFO is refused with EINVAL, the same code as the device files.
    EXPECT_EQ(read.get(), std::make_pair(false, EINVAL));
    EXPECT_FALSE(pf::is_regular_file(fifo));
}

TEST(Files, ExclusiveCreateKeepsTheFirstWriter) {
    qm::test::TempEnv env;
    const std::string path = env.root + "/once";
    ASSERT_TRUE(pf::create_file_exclusive(path, "one", 3, 0600));
    pf::FileError error;
    // The second call fails with EEXIST and leaves the first writer's "one" in place.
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
    // Only regular files are counted. After two atomic writes, exactly one must remain, so no
    // temporary file from either write is left in the folder.
    for (auto& e : std::filesystem::directory_iterator(env.root)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(Files, MakeDirsAndAbsolutePath) {
    qm::test::TempEnv env;
    // make_dirs creates every missing level. It succeeds again on an existing path and fails when
    // a component is a regular file.
    EXPECT_TRUE(pf::make_dirs(env.root + "/x/y/z"));
    EXPECT_TRUE(pf::is_directory(env.root + "/x/y/z"));
    EXPECT_TRUE(pf::make_dirs(env.root + "/x/y/z"));  // already there
    ASSERT_TRUE(pf::write_file(env.root + "/file", std::string("f")));
    EXPECT_FALSE(pf::make_dirs(env.root + "/file/sub"));
    EXPECT_EQ(pf::absolute_path("/a/b"), "/a/b");
    // A relative path is anchored at the working directory, which varies, so only the leading '/'
    // and the ten-character tail "/Quillmere" are checked. The tail also shows the "./" is
    // dropped.
    const std::string rel = pf::absolute_path("./Quillmere");
    EXPECT_EQ(rel.front(), '/');
    EXPECT_EQ(rel.substr(rel.size() - 10), "/Quillmere");
}

// Precedence: LOCALAPPDATA if set, then XDG_DATA_HOME only when absolute, then HOME plus
// "/.local/share", and "." when nothing is set.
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
    // XDG_DATA_HOME is unset here, so once LOCALAPPDATA is disregarded the answer comes from HOME.
    qm::test::set_env("LOCALAPPDATA", "\xff\xfe");
    qm::test::set_env("XDG_DATA_HOME", nullptr);
    qm::test::set_env("HOME", "/h");
    EXPECT_EQ(pf::data_base_dir(), "/h/.local/share") << "a value that is not UTF-8 counts as unset";
}

TEST(Random, FillsDistinctBytes) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(pf::random_bytes(a, sizeof a));
    ASSERT_TRUE(pf::random_bytes(b, sizeof b));
    // Two 32-byte draws match by chance with probability 2^-256, so equality points at a source
    // that does not fill the buffer.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(Env, ConfigBaseFallsBackToTheAccountsHomeNeverTheWorkingDirectory) {
    qm::test::TempEnv env;
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string account = std::string(entry->pw_dir) + "/.config";
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;
    };
    // XDG_CONFIG_HOME counts only when non-empty, absolute and valid text. HOME follows the same
    // rule. Otherwise the home in the password database for the real uid is used, never ".".
    const Case cases[] = {
        {"/x", "/h", "/x"},
        {nullptr, "/h", "/h/.config"},
        {"", "/h", "/h/.config"},
        {"relative", "/h", "/h/.config"},
        {nullptr, nullptr, account},
        {nullptr, "", account},
        {nullptr, "relative/home", account},
        {nullptr, "\xff\xfe", account},
        {"\xff", nullptr, account},
    };
    for (const Case& c : cases) {
        qm::test::set_env("XDG_CONFIG_HOME", c.xdg);
        qm::test::set_env("HOME", c.home);
        EXPECT_EQ(pf::config_base_dir(), c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

// An account the password database does not know, with HOME and XDG_CONFIG_HOME unusable: no
// place for the secret, so protecting fails and nothing is made in the working directory.
TEST(Env, NoHomeAtAllGivesNoPlaceForTheSecret) {
    // Only root can switch to a uid that has no password entry.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as an account without a password entry";
    qm::test::TempEnv env;
    // World-writable so the unprivileged child can create files here. Without it, a missing file
    // in check 14 could come from the folder's permissions and not from the code.
    ASSERT_EQ(::chmod(env.root.c_str(), 0777), 0);
    // The uid change happens in a child, because after setuid the test process could not regain
    // root.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Codes: 10 the lookup found an entry, 11 a base came back, 12 protect worked, 13 the
        // failure does not blame the secret, 14 a file appeared in the working directory.
        uid_t uid = 54321;
        while (::getpwuid(uid) != nullptr) ++uid;
        // setgid must come before setuid, as it would be refused once root is dropped. Code 9
        // marks a failed setup.
        if (::chdir(env.root.c_str()) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(9);
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        if (pf::config_base_dir()) ::_exit(11);
        pf::ProtectFailure failure;
        if (pf::protect_data(pf::Bytes(32, 1), &failure)) ::_exit(12);
        // The text must begin with that phrase (find returns 0), and the failure must be flagged
        // as the secret being unusable.
        if (!failure.secret_unusable || failure.text.find("no folder for the protection secret") != 0) ::_exit(13);
        // Relative names are looked up in the working directory, which is the TempEnv root after
        // the chdir.
        if (pf::path_exists("Quillmere") || pf::path_exists(".config")) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // A nonzero exit code names the check in the child that failed.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Files, WriteGivesTheModeAlsoToAFileThatStood) {
    qm::test::TempEnv env;
    // umask 0 so the requested mode is not masked. A result of 0600 then comes from write_file
    // itself.
    const mode_t old_mask = ::umask(0);
    const std::string path = env.root + "/export.csv";
    ASSERT_TRUE(pf::write_file(path, std::string("a"), nullptr, 0600));
    EXPECT_EQ(pf::file_mode(path), 0600);
    ASSERT_TRUE(pf::chmod_path(path, 0666));
    // The file stands with 0666, and writing again with 0600 must bring it back to 0600. The mode
    // is applied to an existing file, not only to a new one.
    ASSERT_TRUE(pf::write_file(path, std::string("b"), nullptr, 0600));
    EXPECT_EQ(pf::file_mode(path), 0600);
    ::umask(old_mask);
}

TEST(Files, RenameNoReplaceRefusesAnExistingName) {
    qm::test::TempEnv env;
    const std::string a = env.root + "/a", b = env.root + "/b";
    ASSERT_TRUE(pf::write_file(a, std::string("A")));
    ASSERT_TRUE(pf::write_file(b, std::string("B")));
    pf::FileError error;
    // The refused rename returns EEXIST and leaves b's content "B". A rename to a free name then
    // succeeds and a is gone.
    EXPECT_FALSE(pf::rename_no_replace(a, b, &error));
    EXPECT_EQ(error.code, EEXIST);
    auto bytes = pf::read_file(b);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "B");
    EXPECT_TRUE(pf::rename_no_replace(a, env.root + "/c"));
    EXPECT_FALSE(pf::path_exists(a));
    EXPECT_TRUE(pf::path_exists(env.root + "/c"));
}

TEST(Files, TightenModeOnlyTakesBitsAway) {
    qm::test::TempEnv env;
    const std::string path = env.root + "/f";
    ASSERT_TRUE(pf::write_file(path, std::string("x")));
    const struct {
        int before;
        int allowed;
        int after;
    } cases[] = {{0644, 0600, 0600}, {0777, 0700, 0700}, {0400, 0600, 0400}, {0755, 0700, 0700}, {0600, 0600, 0600}};
    for (const auto& c : cases) {
        ASSERT_TRUE(pf::chmod_path(path, c.before));
        EXPECT_TRUE(pf::tighten_mode(path, c.allowed));
        EXPECT_EQ(pf::file_mode(path), c.after) << std::oct << c.before;
    }
    EXPECT_FALSE(pf::tighten_mode(env.root + "/missing", 0600));
}

// Links planted in a private folder are replaced or refused, never gone through to what they name.
TEST(Files, LinksInTheFilesPlaceAreNotFollowed) {
    qm::test::TempEnv env;
    const std::string victim = env.root + "/victim";
    ASSERT_TRUE(pf::write_file(victim, std::string("keep me"), nullptr, 0644));
    const std::string link = env.root + "/link";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);

    pf::FileError error;
    // The third argument false turns off following links, and ELOOP is the errno a no-follow open
    // gives on a link. By default the link is followed.
    EXPECT_FALSE(pf::read_file(link, &error, false));
    EXPECT_EQ(error.code, ELOOP);
    EXPECT_TRUE(pf::read_file(link));  // followed where asked

    // tighten_mode refuses the link, and the target keeps its 0644.
    EXPECT_FALSE(pf::tighten_mode(link, 0600));
    EXPECT_EQ(pf::file_mode(victim), 0644);

    for (const int mode : {0600, 0755}) {
        // The link is planted anew each round, since the previous round's atomic write replaced it
        // with a regular file.
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_TRUE(pf::write_file_atomic(link, "new", 3, mode, &error)) << error.text;
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        // The link name now holds a regular file with exactly the requested mode, while the target
        // keeps both its content and 0644.
        EXPECT_EQ(pf::file_mode(link), mode);
        auto bytes = pf::read_file(victim);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "keep me");
        EXPECT_EQ(pf::file_mode(victim), 0644);
    }
    // A missing parent folder fails with ENOENT rather than being created.
    EXPECT_FALSE(pf::write_file_atomic(env.root + "/no/such/x", "x", 1, 0600, &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST(ClaimPrivateFolder, NarrowsTheUsersOwnAndRefusesWhatIsNot) {
    qm::test::TempEnv env;
    const std::string own = env.root + "/own";
    ASSERT_TRUE(pf::make_dirs(own, 0777));
    ASSERT_TRUE(pf::chmod_path(own, 0777));
    // nullopt means the folder was claimed. Otherwise the result is the reason it was refused. A
    // folder of one's own is narrowed from 0777 to 0700.
    EXPECT_EQ(pf::claim_private_folder(own), std::nullopt);
    EXPECT_EQ(pf::file_mode(own), 0700);

    // The user's own link to a folder of their own (on another disk, say) keeps working.
    const std::string own_link = env.root + "/own-link";
    ASSERT_EQ(::symlink(own.c_str(), own_link.c_str()), 0);
    // Widened to 0755 first, so the 0700 seen after claiming through the link proves the link was
    // followed to the folder it names.
    ASSERT_TRUE(pf::chmod_path(own, 0755));
    EXPECT_EQ(pf::claim_private_folder(own_link), std::nullopt);
    EXPECT_EQ(pf::file_mode(own), 0700);

    const std::string file = env.root + "/file";
    ASSERT_TRUE(pf::write_file(file, std::string("x")));
    // Refusals are short reasons. For a missing path, the reason ends in the system text of the
    // errno.
    EXPECT_EQ(pf::claim_private_folder(file), "it is not a folder");
    EXPECT_EQ(pf::claim_private_folder(env.root + "/missing"),
              "it cannot be used: No such file or directory (os error 2)");
}

TEST(ClaimPrivateFolder, RefusesAnotherAccountsFolderOrLinkAndChangesNothing) {
    // Only root can chown to another account.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another account";
    constexpr uid_t kOther = 54321;
    qm::test::TempEnv env;
    const std::string theirs = env.root + "/theirs";
    ASSERT_TRUE(pf::make_dirs(theirs, 0777));
    ASSERT_TRUE(pf::chmod_path(theirs, 0777));
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    EXPECT_EQ(pf::claim_private_folder(theirs), "it belongs to another account");
    // A refused folder keeps its mode: nothing is narrowed before the owner check fails.
    EXPECT_EQ(pf::file_mode(theirs), 0777);

    // A folder of the user's own, reached through a link that the other account owns (and so
    // could point anywhere at any moment).
    const std::string own = env.root + "/own";
    ASSERT_TRUE(pf::make_dirs(own, 0700));
    const std::string their_link = env.root + "/their-link";
    ASSERT_EQ(::symlink(own.c_str(), their_link.c_str()), 0);
    // lchown gives the link itself to the other account and leaves the target's owner as it was.
    ASSERT_EQ(::lchown(their_link.c_str(), kOther, kOther), 0);
    EXPECT_EQ(pf::claim_private_folder(their_link),
              "it is reached through " + their_link + ", a symbolic link that another account owns");
    // A trailing "/." still names the link as the culprit, so the path is judged by each link it
    // passes through, not only by its final component.
    EXPECT_EQ(pf::claim_private_folder(their_link + "/."),
              "it is reached through " + their_link + ", a symbolic link that another account owns");
}
