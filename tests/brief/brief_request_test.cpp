#include "brief/brief_request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/https_server.h"

using qm::brief::BriefEndpoint;
using qm::brief::BriefResult;
using qm::brief::brief_from_response_body;
using qm::brief::request_client_brief;
using qm::test::HttpsTestServer;
using namespace std::chrono_literals;

namespace {

BriefEndpoint endpoint_of(const HttpsTestServer& server, const std::string& path = "/v1/responses") {
    return {server.url(path), server.pki.ca_pem, 10s};
}

// Answers every brief request with this status and body.
void answer_with(HttpsTestServer& server, int status, std::string body) {
    server.post("/v1/responses", [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
    });
}

std::string expected_body(const std::string& escaped_input) {
    return "{\"input\":\"" + escaped_input + "\",\"instructions\":\"" + qm::brief::kBriefInstructions +
           "\",\"model\":\"gpt-5.6\",\"store\":false}";
}

}  // namespace

TEST(BriefRequest, InstructionsAreTheFixedLineOf592Bytes) {
    EXPECT_EQ(std::strlen(qm::brief::kBriefInstructions), 592u);
    EXPECT_EQ(std::strchr(qm::brief::kBriefInstructions, '\n'), nullptr);
    EXPECT_EQ(std::string(qm::brief::kBriefInstructions).rfind("You turn user-approved filed time", 0), 0u);
}

TEST(BriefRequest, BodyIsCompactWithItsFourMembersInOrder) {
    struct Case {
        std::string prompt;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"Goal: g\n\nApproved filed time only:\n", "Goal: g\\n\\nApproved filed time only:\\n"},
        {"quote \" backslash \\ tab \t", "quote \\\" backslash \\\\ tab \\t"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::brief::brief_request_body(c.prompt), expected_body(c.escaped));
}

TEST(BriefRequest, TheServerReceivesExactlyThePreviewedPromptAndTheTrimmedKey) {
    HttpsTestServer server;
    answer_with(server, 200,
                R"({"output":[{"type":"reasoning","summary":[]},)"
                R"({"type":"message","content":[{"type":"output_text","text":"Summary\nDone."},)"
                R"({"type":"output_text","text":"Next steps\nMore."}]}]})");
    const std::string prompt = "Goal: g\n\nApproved filed time only:\n- Project: Acme | Duration: 1h 30m\n";
    auto result = request_client_brief("  sk-proj-abc123 \n", prompt, endpoint_of(server));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is_draft) << result->text;
    EXPECT_EQ(result->text, "Summary\nDone.\nNext steps\nMore.");

    auto seen = server.received();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1/responses");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-proj-abc123");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, qm::brief::brief_request_body(prompt));
    EXPECT_EQ(seen[0].body,
              expected_body("Goal: g\\n\\nApproved filed time only:\\n- Project: Acme | Duration: 1h 30m\\n"));
}

TEST(BriefRequest, AnswersOfTheServerBecomeTheirSentences) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool is_draft;
        std::string text;  // a "{url}" stands for the request's address
    };
    const std::vector<Case> cases = {
        {"a first message without a content array stops the walk", 200,
         R"({"output":[{"type":"message"},{"type":"message","content":[{"type":"output_text","text":"late"}]}]})",
         false, "OpenAI returned no written brief."},
        {"text of white space only", 200,
         R"({"output":[{"type":"message","content":[{"type":"output_text","text":" \n\t "}]}]})", false,
         "OpenAI returned no written brief."},
        {"401", 401, R"({"error":{"message":"Incorrect API key"}})", false,
         "OpenAI did not accept the request: HTTP status client error (401 Unauthorized) for url ({url})"},
        {"503", 503, "busy", false,
         "OpenAI did not accept the request: HTTP status server error (503 Service Unavailable) for url ({url})"},
        {"a body that is not JSON", 200, "<html>oops</html>", false,
         "OpenAI returned an unreadable response: error decoding response body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpsTestServer server;
        answer_with(server, c.status, c.body);
        auto endpoint = endpoint_of(server);
        auto result = request_client_brief("sk-x", "Goal: g", endpoint);
        ASSERT_TRUE(result);
        std::string expected = c.text;
        if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, endpoint.url);
        EXPECT_EQ(result->is_draft, c.is_draft);
        EXPECT_EQ(result->text, expected);
        EXPECT_EQ(server.received().size(), 1u);
    }
}

TEST(BriefRequest, FailuresToReachTheServer) {
    {
        SCOPED_TRACE("a server that accepts and never answers");
        qm::test::SilentServer silent;
        BriefEndpoint endpoint{silent.url("/v1/responses"), qm::test::make_test_pki().ca_pem, 300ms};
        auto result = request_client_brief("sk-x", "Goal: g", endpoint);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->is_draft);
        EXPECT_EQ(result->text, "Could not reach OpenAI: error sending request for url (" + endpoint.url + ")");
    }
    {
        SCOPED_TRACE("a redirect to an http address");
        HttpsTestServer server;
        const std::string plain = "http://127.0.0.1:" + std::to_string(server.port) + "/v1/responses";
        server.post("/v1/moved", [plain](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain, 308);
        });
        auto endpoint = endpoint_of(server, "/v1/moved");
        auto result = request_client_brief("sk-x", "Goal: g", endpoint);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "Could not reach OpenAI: error following redirect for url (" + endpoint.url + ")");
    }
    {
        SCOPED_TRACE("a certificate the client must refuse");
        HttpsTestServer server;
        answer_with(server, 200, R"({"output":[]})");
        auto endpoint = endpoint_of(server);
        endpoint.trusted_ca_pem = qm::test::make_test_pki().ca_pem;
        auto result = request_client_brief("sk-x", "Goal: g", endpoint);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "Could not reach OpenAI: error sending request for url (" + endpoint.url + ")");
        EXPECT_TRUE(server.received().empty());
    }
}

TEST(BriefRequest, TheAnswerWalk) {
    struct Case {
        const char* what;
        std::string body;
        std::string draft;  // empty: no brief
    };
    const std::vector<Case> cases = {
        {"not an object", R"([1,2])", ""},
        {"no output", R"({"id":"x"})", ""},
        {"output not an array", R"({"output":{"type":"message"}})", ""},
        {"content not an array ends the walk", R"({"output":[{"type":"message","content":"text"}]})", ""},
        {"texts of earlier messages are dropped when a later one has no content",
         R"({"output":[{"type":"message","content":[{"type":"output_text","text":"kept?"}]},{"type":"message"}]})",
         ""},
        {"other items and parts are skipped",
         R"({"output":[7,{"type":"web_search"},{"type":"message","content":[{"type":"refusal","text":"no"},)"
         R"({"type":"output_text"},{"type":"output_text","text":5},"x",{"type":"output_text","text":"  yes  "}]}]})",
         "yes"},
        {"texts of several messages join with line feeds",
         R"({"output":[{"type":"message","content":[{"type":"output_text","text":"one"}]},)"
         R"({"type":"message","content":[]},{"type":"message","content":[{"type":"output_text","text":"two"}]}]})",
         "one\ntwo"},
        {"an item type that is not a string", R"({"output":[{"type":1,"content":5}]})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BriefResult result = brief_from_response_body(c.body);
        if (c.draft.empty()) {
            EXPECT_FALSE(result.is_draft);
            EXPECT_EQ(result.text, "OpenAI returned no written brief.");
        } else {
            EXPECT_TRUE(result.is_draft);
            EXPECT_EQ(result.text, c.draft);
        }
    }
}

TEST(BriefRequest, AnswersAreReadTo128LevelsAndNoDeeper) {
    const std::string unreadable = "OpenAI returned an unreadable response: error decoding response body";
    const std::string message = R"({"type":"message","content":[{"type":"output_text","text":"done"}]})";
    // The answer object is the first level, the extra member's arrays the others.
    auto answer_with_extra = [&](std::size_t levels) {
        return R"({"output":[)" + message + R"(],"extra":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    BriefResult at_limit = brief_from_response_body(answer_with_extra(127));
    EXPECT_TRUE(at_limit.is_draft);
    EXPECT_EQ(at_limit.text, "done");

    BriefResult past_limit = brief_from_response_body(answer_with_extra(128));
    EXPECT_FALSE(past_limit.is_draft);
    EXPECT_EQ(past_limit.text, unreadable);

    // A whole document far deeper is refused as well, not read as an answer without a brief.
    constexpr std::size_t kDeep = 1u << 20;
    BriefResult flood = brief_from_response_body(std::string(kDeep, '[') + std::string(kDeep, ']'));
    EXPECT_FALSE(flood.is_draft);
    EXPECT_EQ(flood.text, unreadable);
}

TEST(BriefWorker, SendsExactlyOneAnswer) {
    HttpsTestServer server;
    answer_with(server, 200, R"({"output":[{"type":"message","content":[{"type":"output_text","text":"Brief"}]}]})");
    std::vector<BriefResult> sent;
    qm::brief::brief_worker([&](BriefResult r) { sent.push_back(std::move(r)); }, "sk-x", "Goal: g",
                            endpoint_of(server));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].is_draft);
    EXPECT_EQ(sent[0].text, "Brief");
}
