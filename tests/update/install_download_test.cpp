/*
 * Tests install_update: it checks the release's linux URL against the release host, downloads it,
 * compares the body's SHA-256 with the manifest's, saves it as updates/quillmere-<version> under
 * the data folder with mode 0755, and starts it. Success returns nullopt; every failure returns a
 * sentence for the user. The served helper publishes a body and builds a matching Release, while
 * the windows entry points at an unserved path with a zero checksum, so only the linux entry can
 * succeed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "update/install.h"
#include "update/release_host_fixture.h"
#include "support/file_text.h"

namespace up = qm::update;
namespace fs = std::filesystem;
using qm::test::file_text;

namespace {

// A stand-in installer: it notes its arguments beside itself, so the test sees that it ran.
const std::string kInstaller = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.ran\"\n";

struct InstallTest : ::testing::Test, qm::test::ReleaseHostFixture {
    std::string updates() const { return env.data_folder() + "/updates"; }

    up::Release release(const std::string& version, const std::string& url, const std::string& sha) const {
        up::Release r;
        r.version = version;
        r.platforms.windows = {"https://" + host() + "/not-this-one.exe", std::string(64, '0')};
        r.platforms.linux = {url, sha};
        return r;
    }
    up::Release served(const std::string& version, const std::string& body) {
        serve("/quillmere-linux", 200, body);
        return release(version, server.url("/quillmere-linux"), qm::test::sha256_hex(body));
    }
};

}  // namespace

// Each address is refused before any request is sent and before the updates folder exists.
TEST_F(InstallTest, AddressesOutsideTheReleaseHostAreRejectedBeforeAnyRequest) {
    serve("/x", 200, kInstaller);
    const std::string sha = qm::test::sha256_hex(kInstaller);
    const std::string port = std::to_string(server.port);
    // The accepted form is exact: lower-case https, the host and port exactly as configured, then
    // a slash; a shared text prefix such as the port followed by "0" is not enough.
    const std::string urls[] = {
        "HTTPS://127.0.0.1:" + port + "/x",   // the scheme in capitals
        "https://localhost:" + port + "/x",   // another name for the same machine
        "https://127.0.0.1:" + port + "0/x",  // a longer host that starts with the release host's
        "https://127.0.0.1:" + port + ":443/x",
        "https://127.0.0.1/x",                // no port where the host has one
        "http://127.0.0.1:" + port + "/x",
    };
    for (const auto& url : urls)
        EXPECT_EQ(up::install_update(release("0.7.0", url, sha), source()), "Update source was rejected.") << url;
    EXPECT_TRUE(server.received().empty());
    EXPECT_FALSE(fs::exists(updates()));
}

TEST_F(InstallTest, AVerifiedInstallerIsSavedAndStartedThroughTheScript) {
    ASSERT_EQ(up::install_update(served("0.7.0", kInstaller), source()), std::nullopt);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/quillmere-linux");
    const std::string installer = updates() + "/quillmere-0.7.0";
    EXPECT_EQ(file_text(installer), kInstaller);
    // Masking with perms::all keeps only permission bits; 0755 is rwx for the owner and r-x for
    // others.
    EXPECT_EQ(fs::status(installer).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    // The script may already have removed itself; the installer's note shows it ran.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (file_text(installer + ".ran").empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The installer was started with the two arguments /S and /UPDATE, which printf wrote one per
    // line.
    EXPECT_EQ(file_text(installer + ".ran"), "/S\n/UPDATE\n");
}

TEST_F(InstallTest, AnUpperCaseChecksumVerifies) {
    up::Release r = served("0.7.0", "#!/bin/sh\n");
    // After upper-casing the expected digest, the download still verifies, so the comparison
    // ignores letter case.
    for (char& c : r.platforms.linux.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(up::install_update(r, source()), std::nullopt);
    EXPECT_TRUE(fs::exists(updates() + "/quillmere-0.7.0"));
}

TEST_F(InstallTest, FailuresWriteNothing) {
    std::string one_off = kInstaller;
    // Flips the lowest bit of byte 3, turning "#!/bin" into "#!/cin", so the digest no longer
    // matches.
    one_off[3] ^= 1;
    serve("/one-off", 200, one_off);
    serve("/empty", 204, "");
    const std::string sha = qm::test::sha256_hex(kInstaller);
    const std::string failed = "Update verification failed. Nothing was installed.";
    struct Case {
        const char* what;
        up::Release release;
        std::string sentence;
    };
    // A blank after the digest, an empty digest and an empty 204 body all fail verification; a 404
    // instead reports the HTTP error with its URL.
    const Case cases[] = {
        {"one byte differs", release("0.7.0", server.url("/one-off"), sha), failed},
        {"a blank after the checksum", release("0.7.0", server.url("/one-off"), qm::test::sha256_hex(one_off) + " "),
         failed},
        {"a blank checksum", release("0.7.0", server.url("/one-off"), ""), failed},
        {"no content", release("0.7.0", server.url("/empty"), sha), failed},
        {"not found", release("0.7.0", server.url("/missing"), sha),
         "Could not download the update: HTTP status client error (404 Not Found) for url (" + server.url("/missing") +
             ")"},
    };
    for (const auto& c : cases) EXPECT_EQ(up::install_update(c.release, source()), c.sentence) << c.what;
    // No updates folder exists after the failures, so nothing is created before verification
    // passes.
    EXPECT_FALSE(fs::exists(updates()));
}

TEST_F(InstallTest, AVersionThatWouldLeaveTheUpdatesFolderSavesNothing) {
    // Versions with separators, dot names or a backslash are refused at save time with the same
    // invalid-argument text.
    for (const std::string version : {"../../escaped", "..", ".", "0.7\\0", "a/b"}) {
        EXPECT_EQ(up::install_update(served(version, kInstaller), source()),
                  "Could not save the verified update: Invalid argument (os error 22)")
            << version;
    }
    // The updates folder is created but stays empty; is_empty would also throw if the folder were
    // missing.
    EXPECT_TRUE(fs::is_empty(updates()));
    EXPECT_FALSE(fs::exists(env.data_folder() + "/escaped"));
    EXPECT_FALSE(fs::exists(env.data_base + "/escaped"));
}

// An empty release host rejects even an address that would otherwise be valid.
TEST_F(InstallTest, TheBuildsEmptyHostAcceptsNoAddress) {
    EXPECT_EQ(up::install_update(served("0.7.0", kInstaller), up::ReleaseHost{"", {}}), "Update source was rejected.");
    // "https:///" would be the rule's whole prefix; what follows it is a path, not a host.
    const std::string hostless = "https:///" + host() + "/quillmere-linux";
    const up::Release r = release("0.7.0", hostless, qm::test::sha256_hex(kInstaller));
    // value_or("ok") turns an unexpected success into a readable string in the failure message.
    EXPECT_EQ(up::install_update(r, up::ReleaseHost{"", server.pki.ca_pem}).value_or("ok"), "Update source was rejected.");
    EXPECT_TRUE(server.received().empty());
    EXPECT_FALSE(fs::exists(updates()));
}
