/*
 * Tests the update check against a local HTTPS release host from ReleaseHostFixture. The check
 * helper serves a body at the stable manifest path and calls check_for_update, which yields a
 * Release when the manifest's version is newer, NoNewerVersion when it is not, or a CheckFailure.
 * take_update_answer turns each result into the sentence the user reads and decides whether the
 * held offer changes. start_update_check runs the same check in the background, and its answer is
 * read by polling a JobSlot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "main/shell/job_slot.h"
#include "update/check.h"
#include "update/release_host_fixture.h"

namespace up = qm::update;

namespace {

// Builds one platform entry whose sha256 is 64 'a' characters; a check only parses this URL and
// never fetches it.
std::string package(const std::string& name) {
    return R"({"url":"https://127.0.0.1/)" + name + R"(","sha256":")" + std::string(64, 'a') + R"("})";
}

// Both platforms are always included, because a manifest without linux is unreadable, as a case
// below shows.
std::string manifest(const std::string& version) {
    return R"({"version":")" + version + R"(","platforms":{"windows":)" + package("w.exe") + R"(,"linux":)" +
           package("l") + "}}";
}

// The sentence the user would read for an answer, with the offer it leaves.
std::string sentence_of(up::UpdateCheckResult result, std::optional<up::Release>& offer) {
    return up::take_update_answer(std::move(result), offer);
}

struct CheckTest : ::testing::Test, qm::test::ReleaseHostFixture {
    up::UpdateCheckResult check(int status, const std::string& body) {
        serve("/releases/stable.json", status, body);
        return up::check_for_update(source());
    }
};

}  // namespace

// The request must be a bodiless GET to the manifest path with no Authorization header.
TEST_F(CheckTest, ANewerManifestIsOfferedAndTheRequestIsAPlainGet) {
    auto result = check(200, manifest("0.7.0"));
    ASSERT_TRUE(std::holds_alternative<up::Release>(result));
    EXPECT_EQ(std::get<up::Release>(result).version, "0.7.0");
    EXPECT_EQ(std::get<up::Release>(result).platforms.linux.url, "https://127.0.0.1/l");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/releases/stable.json");
    EXPECT_EQ(received[0].body, "");
    EXPECT_FALSE(received[0].has_header("Authorization"));
    std::optional<up::Release> offer;
    EXPECT_EQ(sentence_of(std::move(result), offer), "Quillmere 0.7.0 is ready to install.");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "0.7.0");
}

TEST_F(CheckTest, AnswersForWhatTheHostServes) {
    // The one fixed sentence for any body the parser rejects.
    const std::string unreadable = "Update information was unreadable: error decoding response body";
    const std::string no_linux = R"({"version":"0.7.0","platforms":{"windows":)" + package("w.exe") + "}}";
    const std::string number_sha =
        R"({"version":"0.7.0","platforms":{"windows":{"url":"https://127.0.0.1/w","sha256":7},"linux":)" + package("l") +
        "}}";
    // An array layout is also accepted: the version first, then the windows and linux entries as
    // [url, sha] pairs; these digests are not 64 characters long.
    const std::string nested = R"(["0.7.1",[["https://127.0.0.1/w.exe","ab"],["https://127.0.0.1/l","cd"]]])";
    // Unknown members, a null platform and an extra size field are all ignored.
    const std::string extra = R"({"version":"0.7.2","notes":{"en":["fixes"]},"platforms":{"mac":null,"windows":)" +
                              package("w.exe") + R"(,"linux":{"url":"https://127.0.0.1/l","sha256":"ab","size":3}}})";
    // A duplicated key is rejected even when both values are equal.
    const std::string twice = R"({"version":"0.7.0","version":"0.7.0","platforms":{"windows":)" + package("w.exe") +
                              R"(,"linux":)" + package("l") + "}}";
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string sentence;
    };
    // 0.6.6 and 0.6.5 both give "up to date", so the running version compares as 0.6.6. A number
    // beyond double range is tolerated in an ignored member. Oversized versions, control or
    // direction characters, a byte-order mark and an empty 204 body are unreadable, while 404 and
    // 503 are answered from the status alone.
    const Case cases[] = {
        {"the same version", 200, manifest("0.6.6"), "Quillmere is up to date."},
        {"an older version", 200, manifest("0.6.5"), "Quillmere is up to date."},
        {"nested arrays", 200, nested, "Quillmere 0.7.1 is ready to install."},
        {"extra members", 200, extra, "Quillmere 0.7.2 is ready to install."},
        {"a member twice", 200, twice, unreadable},
        {"a byte-order mark", 200, "\xEF\xBB\xBF" + manifest("0.7.0"), unreadable},
        {"no linux", 200, no_linux, unreadable},
        {"a number for sha256", 200, number_sha, unreadable},
        {"a number beyond range in an extra member", 200,
         R"({"size":1e400,"version":"0.7.3","platforms":{"windows":)" + package("w.exe") + R"(,"linux":)" +
             package("l") + "}}",
         "Quillmere 0.7.3 is ready to install."},
        {"a version of 20 MB", 200, manifest(std::string(20u << 20, '9')), unreadable},
        {"a right-to-left override in the version", 200, manifest("0.7.0\u202e"), unreadable},
        {"a line break in the version", 200, manifest("0.7.0\\r\\nDownload"), unreadable},
        {"not found", 404, "{}", "Update service returned 404 Not Found."},
        {"a server error", 503, manifest("0.7.0"), "Update service returned 503 Service Unavailable."},
        {"no content", 204, "", unreadable},
    };
    for (const auto& c : cases) {
        // A fresh offer for each case keeps one case's offer from affecting the next.
        std::optional<up::Release> offer;
        EXPECT_EQ(sentence_of(check(c.status, c.body), offer), c.sentence) << c.what;
    }
}

TEST_F(CheckTest, TheStatusRuleComesBeforeAnyOfTheBody) {
    // Past the client's cap on a body it keeps: reading it would fail as a body error.
    server.get("/releases/stable.json", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        // 70 × 1024 × 1024 = 73,400,320 bytes, served with a 404 status.
        constexpr std::size_t kSize = 70u * 1024u * 1024u;
        res.set_content_provider(kSize, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
            // Each call writes up to 65,536 bytes; the last chunk is kSize − offset bytes.
            const std::string chunk(std::min<std::size_t>(kSize - offset, 1u << 16), 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    std::optional<up::Release> offer;
    EXPECT_EQ(sentence_of(up::check_for_update(source()), offer), "Update service returned 404 Not Found.");

    // A body that never ends: reading it would run into the time limit.
    qm::test::HttpsTestServer trickling;
    trickling.get("/releases/stable.json", [&trickling](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        // After one byte the provider calls hold for 30 seconds before ending the stream; the
        // check must still answer at once from the 404.
        res.set_chunked_content_provider("application/json", [&trickling](size_t, httplib::DataSink& sink) {
            sink.write("[", 1);
            trickling.hold(std::chrono::seconds(30));
            return false;
        });
    });
    // Built from host:port and the server's CA, so the client trusts this second server.
    const up::ReleaseHost slow{"127.0.0.1:" + std::to_string(trickling.port), trickling.pki.ca_pem};
    EXPECT_EQ(sentence_of(up::check_for_update(slow), offer), "Update service returned 404 Not Found.");
    // A failed check leaves the empty offer empty.
    EXPECT_FALSE(offer);
}

TEST_F(CheckTest, AHostTheClientDoesNotTrustCannotBeChecked) {
    serve("/releases/stable.json", 200, manifest("0.7.0"));
    // An empty CA means the server's certificate is not trusted; only the prefix is checked
    // because the rest of the message varies.
    auto result = up::check_for_update({host(), {}});
    ASSERT_TRUE(std::holds_alternative<up::CheckFailure>(result));
    EXPECT_EQ(std::get<up::CheckFailure>(result).sentence.rfind("Could not check for updates: error sending request", 0),
              0u)
        << std::get<up::CheckFailure>(result).sentence;
}

TEST(Check, AnEmptyHostFailsAtOnceWithTheBuilderError) {
    // An empty host fails before any request, and the sentence is the builder error text alone,
    // with no prefix.
    auto result = up::check_for_update({"", {}});
    ASSERT_TRUE(std::holds_alternative<up::CheckFailure>(result));
    EXPECT_EQ(std::get<up::CheckFailure>(result).sentence, "builder error");
}

TEST(Check, TheBuildNamesNoHost) {
    // Builds, tests and CI never reach the network unless a host is configured on purpose.
    EXPECT_EQ(up::build_release_host().host, "");
}

// start_update_check fills the slot at once; polling runs until the status leaves Pending or 20
// seconds pass, and the slot is empty again after its answer is taken.
TEST_F(CheckTest, StartedChecksAnswerThroughTheirSlot) {
    serve("/releases/stable.json", 200, manifest("0.7.0"));
    qm::JobSlot<up::UpdateCheckResult> slot;
    up::start_update_check(slot, source());
    ASSERT_FALSE(slot.empty());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    qm::JobPoll<up::UpdateCheckResult> poll;
    while ((poll = slot.poll()).status == qm::JobStatus::Pending && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(poll.status, qm::JobStatus::Answer);
    ASSERT_TRUE(std::holds_alternative<up::Release>(*poll.answer));
    EXPECT_TRUE(slot.empty());
}

// A failure, "nothing newer" and a stopped check all keep the existing offer; only a newer release
// replaces it.
TEST(TakeUpdateAnswer, SentencesAndTheOffer) {
    up::Release older;
    older.version = "0.7.0";
    up::Release newer;
    newer.version = "0.8.0";

    std::optional<up::Release> offer = older;
    EXPECT_EQ(up::take_update_answer(up::CheckFailure{"Could not check for updates: error sending request"}, offer),
              "Could not check for updates: error sending request");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "0.7.0");  // a failed check keeps the offer

    EXPECT_EQ(up::take_update_answer(up::NoNewerVersion{}, offer), "Quillmere is up to date.");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "0.7.0");  // so does one that finds nothing newer

    EXPECT_EQ(up::take_update_answer(std::nullopt, offer), "Update check stopped before it finished.");
    EXPECT_EQ(offer->version, "0.7.0");

    EXPECT_EQ(up::take_update_answer(newer, offer), "Quillmere 0.8.0 is ready to install.");
    EXPECT_EQ(offer->version, "0.8.0");  // a newer release replaces the earlier offer
}
