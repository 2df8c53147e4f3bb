/*
 * Turns a prompt into one HTTPS exchange with the Responses API, and its answer into a
 * BriefResult. request_client_brief builds the compact JSON body, sends it with the trimmed key as
 * bearer, and maps each transport error kind to a sentence. A successful body goes to
 * brief_from_response_body, which walks it once with a depth-counting SAX pass, then parses it
 * without exceptions and joins the output_text parts of its message items into the draft.
 * brief_worker runs the whole exchange and passes on at most one result.
 */
#include "brief/brief_request.h"

#include <nlohmann/json.hpp>

#include "platform/https.h"
#include "text/text.h"

namespace qm::brief {

namespace {

constexpr const char* kNoBrief = "OpenAI returned no written brief.";

// Marks the text as a sentence about a failure, not a draft.
BriefResult message(std::string text) { return {false, std::move(text)}; }

// An answer nested deeper than this is not read into a tree at all: each level costs memory
// far beyond its one byte.
constexpr std::size_t kMaxDepth = 128;

// Passes over the answer without keeping anything, refusing it at the first level too deep.
struct DepthCheck : nlohmann::json_sax<nlohmann::json> {
    std::size_t depth = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Counting before comparing lets 128 nested arrays pass and stops the walk with false at the
    // 129th.
    bool start_object(std::size_t) override { return ++depth <= kMaxDepth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return depth-- > 0; }
    bool start_array(std::size_t) override { return ++depth <= kMaxDepth; }
    bool end_array() override { return depth-- > 0; }
    // Malformed text also ends the walk with false, so within_depth rejects it and the caller
    // reports it as unreadable.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

bool within_depth(const std::string& body) {
    DepthCheck check;
    return nlohmann::json::sax_parse(body, &check);
}

// The texts of the answer's messages, or absent when the answer holds no brief at all.
std::optional<std::string> gathered_text(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto output = answer.find("output");
    if (output == answer.end() || !output->is_array()) return std::nullopt;
    std::string joined;
    bool first = true;
    for (const auto& item : *output) {
        if (!item.is_object()) continue;
        auto type = item.find("type");
        if (type == item.end() || !type->is_string() || type->get_ref<const std::string&>() != "message") continue;
        auto content = item.find("content");
        // A message item without a content array makes the whole answer count as holding no brief,
        // not just this item.
        if (content == item.end() || !content->is_array()) return std::nullopt;
        for (const auto& part : *content) {
            if (!part.is_object()) continue;
            auto part_type = part.find("type");
            auto text = part.find("text");
            if (part_type == part.end() || !part_type->is_string() ||
                part_type->get_ref<const std::string&>() != "output_text" || text == part.end() ||
                !text->is_string()) {
                continue;
            }
            // Parts are joined by one newline, so texts "A" and "B" give "A\nB"; parts of any
            // other type are skipped.
            if (!first) joined += '\n';
            joined += text->get_ref<const std::string&>();
            first = false;
        }
    }
    // This can be an empty string when no message holds output_text; the caller's trim then turns
    // it into the no-brief sentence.
    return joined;
}

}  // namespace

std::string brief_request_body(const std::string& prompt) {
    // ordered_json keeps insertion order, so the keys come out as input, instructions, model,
    // store.
    nlohmann::ordered_json body;
    body["input"] = prompt;
    body["instructions"] = kBriefInstructions;
    body["model"] = kBriefModel;
    body["store"] = false;
    // Indent -1 gives one compact line; the replace handler substitutes invalid UTF-8 instead of
    // throwing.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

BriefResult brief_from_response_body(const std::string& body) {
    const nlohmann::json answer =
        within_depth(body) ? nlohmann::json::parse(body, nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
    if (answer.is_discarded()) {
        return message("OpenAI returned an unreadable response: " + platform::https_decode_error().description);
    }
    auto text = gathered_text(answer);
    std::string draft = text ? qm::text::trim(*text) : std::string();
    if (draft.empty()) return message(kNoBrief);
    return {true, std::move(draft)};
}

std::optional<BriefResult> request_client_brief(const std::string& key, const std::string& prompt,
                                                const BriefEndpoint& endpoint) {
    platform::HttpsRequest request;
    request.method = "POST";
    request.url = endpoint.url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = brief_request_body(prompt);
    request.bearer_key = qm::text::trim(key);
    request.timeout = endpoint.timeout;
    // A non-success HTTP status then arrives as a Status error, so only success bodies reach
    // brief_from_response_body.
    request.error_for_status = true;
    request.trusted_ca_pem = endpoint.trusted_ca_pem;

    auto result = platform::https_request(request);
    if (result.error) {
        using Kind = platform::HttpsErrorKind;
        switch (result.error->kind) {
            // Client means no HTTP client could be made; the absent result tells brief_worker to
            // send nothing.
            case Kind::Client: return std::nullopt;
            case Kind::Status: return message("OpenAI did not accept the request: " + result.error->description);
            case Kind::Body:
            case Kind::Decode: return message("OpenAI returned an unreadable response: " + result.error->description);
            case Kind::Builder:
            case Kind::Send:
            case Kind::Redirect: return message("Could not reach OpenAI: " + result.error->description);
        }
    }
    return brief_from_response_body(result.response->body);
}

void brief_worker(const std::function<void(BriefResult)>& send, const std::string& key, const std::string& prompt,
                  const BriefEndpoint& endpoint) {
    if (auto answer = request_client_brief(key, prompt, endpoint)) send(std::move(*answer));
}

}  // namespace qm::brief
