/*
 * Tests the update hand-over: which download addresses pass the host rule, how a body's SHA-256 is
 * compared with a hex checksum, which versions may become an installer file name, the text of the
 * launch script, and hand_over_installer. hand_over_installer writes the installer into the data
 * folder's updates directory, writes the script beside it and starts the script. The hand-over
 * tests run inside a TempEnv folder. They see the started installer only through files it leaves
 * behind, so they poll with deadlines because it runs in another process after a sleep. Failing
 * cases check the exact sentence returned for each step.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "crypto/crypto.h"
#include "platform/platform.h"
#include "support/temp_env.h"
#include "support/file_text.h"
#include "update/install.h"

namespace up = qm::update;
namespace fs = std::filesystem;
using qm::test::file_text;

namespace {

// Lower-case hex digest of the body, the form the checksum cases start from, so matching and
// mismatching checksums can be built from it.
std::string sha_hex(const std::string& body) {
    const auto d = qm::crypto::sha256(body.data(), body.size());
    return qm::crypto::hex_lower(d.data(), d.size());
}

// The text of a file that another process writes, once it holds something.
std::string wait_for_text(const std::string& path, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string text = file_text(path);
    // Polls every 20 ms until the file holds any text or the deadline passes; an empty result
    // means nothing was written in time.
    while (text.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = file_text(path);
    }
    return text;
}

}  // namespace

TEST(AddressRule, AcceptsOnlyTheExactPrefix) {
    const std::string host = "releases.example.com";
    struct Case {
        std::string url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://releases.example.com/quillmere-0.7.0", true},
        {"https://releases.example.com/", true},  // exactly the prefix
        {"https://releases.example.com", false},
        {"HTTPS://releases.example.com/x", false},
        {"https://Releases.example.com/x", false},
        {"http://releases.example.com/x", false},
        {"https://releases.example.com.evil.net/x", false},
        {"https://releases.example.comx/x", false},
        {"https://releases.example.com:443/x", false},
        {"https://releases.example.com@evil.net/x", false},
        {"https://other.example.com/x", false},
        {" https://releases.example.com/x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(up::address_accepted(c.url, host), c.accepted) << c.url;
    EXPECT_TRUE(up::address_accepted("https://127.0.0.1:4443/x", "127.0.0.1:4443"));
    EXPECT_FALSE(up::address_accepted("https://127.0.0.1:44430/x", "127.0.0.1:4443"));
    for (const char* url : {"https:///", "https:///127.0.0.1:4443/x", "https://127.0.0.1:4443/x"})
        EXPECT_FALSE(up::address_accepted(url, "")) << url;
}

TEST(Checksum, ComparesTheWholeBodyInEitherCaseWithNothingTrimmed) {
    const std::string body = "installer bytes";
    const std::string hex = sha_hex(body);
    std::string upper = hex;
    // The cast through unsigned char keeps std::toupper away from negative char values, which it
    // does not accept.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string one_byte_off = body;
    // Flipping the low bit of the last byte keeps the length and changes one byte, so only the
    // digest can tell the bodies apart.
    one_byte_off.back() ^= 1;
    struct Case {
        const char* what;
        std::string body;
        std::string sha256;
        bool ok;
    };
    const Case cases[] = {
        {"lower case", body, hex, true},
        {"upper case", body, upper, true},
        {"a blank before", body, " " + hex, false},
        {"a blank after", body, hex + " ", false},
        {"blank checksum", body, "", false},
        {"one byte different", one_byte_off, hex, false},
        {"a prefix of the digits", body, hex.substr(0, 63), false},
        {"empty body against its own hash", "", sha_hex(""), true},
    };
    // Every one of the 64 digits must match, with case ignored; blanks are not trimmed, a 63-digit
    // prefix fails and a blank checksum fails, while an empty body matches its own digest.
    for (const auto& c : cases) EXPECT_EQ(up::checksum_matches(c.body, c.sha256), c.ok) << c.what;
}

TEST(InstallerFileName, KeepsTheVersionInsideTheUpdatesFolder) {
    struct Case {
        std::string version;
        bool allowed;
    };
    // The name is a fixed prefix plus the version unchanged; exactly "." or "..", or any '/', '\\'
    // or NUL byte, gives no name, while "...", an empty version and a blank are allowed. The
    // length 9 keeps the embedded NUL, which a plain literal would end at.
    const Case cases[] = {
        {"0.7.0", true},   {"", true},         {"...", true},        {"0.7 beta", true},
        {".", false},      {"..", false},      {"../0.7", false},    {"0.7/x", false},
        {"0.7\\x", false}, {"/etc", false},    {std::string("0.7\0/../x", 9), false},
    };
    for (const auto& c : cases) {
        const auto name = up::installer_file_name(c.version);
        EXPECT_EQ(name.has_value(), c.allowed) << c.version;
        if (name) {
            EXPECT_EQ(*name, "quillmere-" + c.version);
        }
    }
}

TEST(InstallScript, TakesTheInstallerPathAsItsArgument) {
    const std::string text = up::install_script_text();
    // The script sleeps two seconds, starts the installer passed as $1 in the background with /S
    // and /UPDATE, then deletes itself through $0; "--" stops rm from reading the path as options.
    EXPECT_EQ(text, "#!/bin/sh\nsleep 2\n\"$1\" /S /UPDATE &\nrm -f -- \"$0\"\n");
}

TEST(HandOver, WritesTheInstallerAndScriptAndStartsIt) {
    qm::test::TempEnv env;
    const std::string folder = env.data_folder();
    // The installer writes its arguments beside itself, so the test sees that it ran and how.
    const std::string body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.ran\"\n";
    // std::nullopt is the success result; any failure comes back as a sentence.
    ASSERT_EQ(up::hand_over_installer(folder, "0.7.0", body), std::nullopt);
    const std::string installer = folder + "/updates/quillmere-0.7.0";
    EXPECT_EQ(file_text(installer), body);
    struct stat st {};
    ASSERT_EQ(::stat(installer.c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits, so equality with 0755 shows none of them
    // is set and the file is executable.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The 20-second deadline covers the script's two-second sleep; one argument per line shows /S
    // and /UPDATE arrived as two separate arguments.
    EXPECT_EQ(wait_for_text(installer + ".ran", std::chrono::seconds(20)), "/S\n/UPDATE\n");
    // The script removes itself once it has started the installer.
    const std::string script = folder + "/updates/install-quillmere-update.sh";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The script is deleted only after it has started the installer, so its disappearance is
    // polled with its own deadline.
    while (fs::exists(script) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(script));
}

TEST(HandOver, ReplacesAnEarlierInstallerOfTheSameVersion) {
    qm::test::TempEnv env;
    const std::string folder = env.data_folder();
    const std::string installer = folder + "/updates/quillmere-0.7.0";
    fs::create_directories(folder + "/updates");
    ASSERT_TRUE(qm::platform::write_file(installer, std::string("an older, longer download")));
    ASSERT_EQ(::chmod(installer.c_str(), 0600), 0);
    ASSERT_TRUE(qm::platform::write_file(folder + "/updates/install-quillmere-update.sh", std::string("old")));
    // The old installer is longer and mode 0600, and a stale script already exists; neither may
    // block the hand-over.
    ASSERT_EQ(up::hand_over_installer(folder, "0.7.0", "#!/bin/sh\n"), std::nullopt);
    // Exact equality shows no bytes of the longer old file remain after the shorter body.
    EXPECT_EQ(file_text(installer), "#!/bin/sh\n");
    struct stat st {};
    ASSERT_EQ(::stat(installer.c_str(), &st), 0);
    // An existing file is reset to 0755, not left at 0600.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(HandOver, AVersionThatLeavesTheFolderWritesNothing) {
    qm::test::TempEnv env;
    const std::string folder = env.data_folder();
    for (const std::string version : {"../escaped", "..", ".", "a\\b", "sub/dir"}) {
        // Each version is refused with the save sentence carrying EINVAL's text.
        EXPECT_EQ(up::hand_over_installer(folder, version, "body"),
                  "Could not save the verified update: Invalid argument (os error 22)")
            << version;
    }
    // The updates folder is created before the version is refused, which is why it exists and is
    // checked for being empty.
    EXPECT_TRUE(fs::is_empty(folder + "/updates"));
    // "../escaped" would have landed here, beside the data folder's contents.
    EXPECT_FALSE(fs::exists(folder + "/escaped"));
}

TEST(HandOver, FailuresOfEachStepGiveTheirSentences) {
    qm::test::TempEnv env;
    // A file where the updates folder should be: the folder cannot be made.
    const std::string blocked = env.root + "/blocked";
    fs::create_directories(blocked);
    ASSERT_TRUE(qm::platform::write_file(blocked + "/updates", std::string("x")));
    // Making the updates folder fails with ENOTDIR, and that text comes back without the save
    // prefix.
    EXPECT_EQ(up::hand_over_installer(blocked, "0.7.0", "body"), "Not a directory (os error 20)");

    // A folder where the installer should be: saving it fails.
    const std::string taken = env.root + "/taken";
    fs::create_directories(taken + "/updates/quillmere-0.7.0");
    // A directory in the installer's place makes the save fail with EISDIR, under the save prefix.
    EXPECT_EQ(up::hand_over_installer(taken, "0.7.0", "body"),
              "Could not save the verified update: Is a directory (os error 21)");

    // A folder where the script should be: the installer stays, the script's error stands alone.
    const std::string script_taken = env.root + "/script";
    fs::create_directories(script_taken + "/updates/install-quillmere-update.sh");
    EXPECT_EQ(up::hand_over_installer(script_taken, "0.7.0", "body"), "Is a directory (os error 21)");
    // The installer is written before the script, so it remains when the script step fails.
    EXPECT_EQ(file_text(script_taken + "/updates/quillmere-0.7.0"), "body");

    // A version too long for a file name.
    const std::string long_version(300, '7');
    // The 300-digit version plus the prefix is longer than a file name may be, so the save fails
    // with ENAMETOOLONG.
    EXPECT_EQ(up::hand_over_installer(env.data_folder(), long_version, "body"),
              "Could not save the verified update: File name too long (os error 36)");
}

TEST(SentenceBuilders, PrefixTheErrorText) {
    EXPECT_EQ(up::save_update_error("Permission denied (os error 13)"),
              "Could not save the verified update: Permission denied (os error 13)");
    EXPECT_EQ(up::start_update_error("No such file or directory (os error 2)"),
              "Could not start the verified update: No such file or directory (os error 2)");
}

// The installer waits two seconds before it runs as the user: nobody else may reach its folder.
TEST(HandOver, TheUpdatesFolderIsTheUsersAlone) {
    qm::test::TempEnv env;
    const std::string folder = env.data_folder();
    fs::create_directories(folder + "/updates");
    // The existing folder is opened to everyone first, so the check below shows an existing folder
    // is narrowed to owner-only, not just a new one.
    fs::permissions(folder + "/updates", fs::perms::all);
    ASSERT_EQ(up::hand_over_installer(folder, "0.7.0", "#!/bin/sh\n"), std::nullopt);
    // Only the owner's read, write and execute bits may remain, which is mode 0700.
    EXPECT_EQ(fs::status(folder + "/updates").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(HandOver, WritesNoInstallerOutsideTheUsersOwnFolder) {
    // Giving files to another uid with chown needs root, so other users skip this test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another account";
    // A numeric uid other than root's; chown takes numbers, so no account entry is needed.
    constexpr uid_t kOther = 54321;
    qm::test::TempEnv env;
    const std::string folder = env.data_folder();
    const std::string theirs = env.root + "/theirs";
    fs::create_directories(theirs);
    fs::permissions(theirs, fs::perms::all);
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);

    // The user's folder, with an updates link that the other account planted.
    fs::create_directories(folder);
    fs::create_directory_symlink(theirs, folder + "/updates");
    // lchown changes the link itself; chown would follow it and change the target directory.
    ASSERT_EQ(::lchown((folder + "/updates").c_str(), kOther, kOther), 0);
    // The refusal names the updates folder and the link through which it is reached, here the same
    // path.
    EXPECT_EQ(up::hand_over_installer(folder, "0.7.0", "#!/bin/sh\n"),
              "Could not save the verified update: refused the updates folder " + folder +
                  "/updates: it is reached through " + folder +
                  "/updates, a symbolic link that another account owns");
    // Nothing was written through the link into the other account's directory.
    EXPECT_TRUE(fs::is_empty(theirs));

    // Their data folder.
    fs::remove(folder + "/updates");
    fs::permissions(folder, fs::perms::all);
    ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    // With the data folder itself owned by another uid, the refusal comes before anything is made
    // inside it.
    EXPECT_EQ(up::hand_over_installer(folder, "0.7.0", "#!/bin/sh\n"),
              "Could not save the verified update: refused the data folder " + folder +
                  ": it belongs to another account");
    EXPECT_TRUE(fs::is_empty(folder));
    // Neither the data folder nor the other directory gained any file.
    EXPECT_TRUE(fs::is_empty(theirs));
}
