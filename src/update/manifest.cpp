#include "update/manifest.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "text/text.h"

namespace qm::update {
namespace {

// Deeper documents are refused even where the deep part would only be skipped.
constexpr std::size_t kMaxDepth = 128;
// A version is shown on the status line and on a button; longer is no version of ours.
constexpr std::size_t kMaxVersionBytes = 64;

enum class Record : uint8_t { Release, Platforms, Package };

struct RecordShape {
    const char* name;  // as the reader names it in its complaints
    std::array<const char*, 2> members;
};

constexpr RecordShape shape_of(Record r) {
    switch (r) {
        case Record::Release:
            return {"struct Release", {"version", "platforms"}};
        case Record::Platforms:
            return {"struct Platforms", {"windows", "linux"}};
        case Record::Package:
            break;
    }
    return {"struct Package", {"url", "sha256"}};
}

// What the next value of the document is for.
struct Expect {
    enum Kind : uint8_t { Skip, String, Record } kind = Skip;
    update::Record record = update::Record::Release;
    std::string* text = nullptr;  // String
    void* target = nullptr;       // Record: the Release, Platforms or Package to fill
};

struct Frame {
    Record record;
    void* target;
    bool is_array;
    std::size_t index = 0;                 // array: members taken so far
    std::array<bool, 2> seen{false, false};  // object: members taken so far
    std::optional<Expect> next;            // object: set by the key just read
};

std::array<Expect, 2> member_targets(Record r, void* target) {
    switch (r) {
        case Record::Release: {
            auto* release = static_cast<Release*>(target);
            return {Expect{Expect::String, r, &release->version, nullptr},
                    Expect{Expect::Record, Record::Platforms, nullptr, &release->platforms}};
        }
        case Record::Platforms: {
            auto* platforms = static_cast<Platforms*>(target);
            return {Expect{Expect::Record, Record::Package, nullptr, &platforms->windows},
                    Expect{Expect::Record, Record::Package, nullptr, &platforms->linux}};
        }
        case Record::Package:
            break;
    }
    auto* package = static_cast<Package*>(target);
    return {Expect{Expect::String, r, &package->url, nullptr}, Expect{Expect::String, r, &package->sha256, nullptr}};
}

class StrictReader {
public:
    using json = nlohmann::json;

    explicit StrictReader(Release& out) : out_(out) {}

    std::string error;

    bool null() { return scalar("null"); }
    bool boolean(bool) { return scalar("boolean"); }
    bool number_integer(json::number_integer_t) { return scalar("integer"); }
    bool number_unsigned(json::number_unsigned_t) { return scalar("integer"); }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar("floating point"); }
    bool binary(json::binary_t&) { return scalar("bytes"); }

    bool string(json::string_t& value) {
        if (skip_depth_ > 0) return true;
        const Expect e = take_expect();
        if (!error.empty()) return false;
        if (e.kind == Expect::Skip) return true;
        if (e.kind == Expect::Record) return fail("invalid type: string, expected " + std::string(shape_of(e.record).name));
        *e.text = std::move(value);
        return true;
    }

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        if (skip_depth_ > 0) return true;
        Frame& f = frames_.back();
        const auto shape = shape_of(f.record);
        const auto targets = member_targets(f.record, f.target);
        for (std::size_t i = 0; i < 2; ++i) {
            if (name != shape.members[i]) continue;
            if (f.seen[i]) return fail("duplicate field `" + name + "`");
            f.seen[i] = true;
            f.next = targets[i];
            return true;
        }
        f.next = Expect{};
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (error.empty()) error = e.what();
        return false;
    }

private:
    Release& out_;
    std::vector<Frame> frames_;
    std::size_t skip_depth_ = 0;

    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }

    std::size_t depth() const { return frames_.size() + skip_depth_; }

    // The purpose of the value that starts now, from where the reader stands.
    Expect take_expect() {
        if (frames_.empty()) return Expect{Expect::Record, Record::Release, nullptr, &out_};
        Frame& f = frames_.back();
        if (f.is_array) {
            if (f.index >= 2) {
                error = "invalid length " + std::to_string(f.index + 1) + ", expected " + shape_of(f.record).name +
                        " with 2 elements";
                return {};
            }
            return member_targets(f.record, f.target)[f.index++];
        }
        const Expect e = f.next.value_or(Expect{});
        f.next.reset();
        return e;
    }

    bool scalar(const char* type) {
        if (skip_depth_ > 0) return true;
        const Expect e = take_expect();
        if (!error.empty()) return false;
        switch (e.kind) {
            case Expect::Skip:
                return true;
            case Expect::String:
                return fail(std::string("invalid type: ") + type + ", expected a string");
            case Expect::Record:
                break;
        }
        return fail(std::string("invalid type: ") + type + ", expected " + shape_of(e.record).name);
    }

    bool open(bool is_array) {
        if (depth() >= kMaxDepth) return fail("recursion limit exceeded");
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        const Expect e = take_expect();
        if (!error.empty()) return false;
        switch (e.kind) {
            case Expect::Skip:
                skip_depth_ = 1;
                return true;
            case Expect::String:
                return fail(std::string("invalid type: ") + (is_array ? "sequence" : "map") + ", expected a string");
            case Expect::Record:
                break;
        }
        frames_.push_back(Frame{e.record, e.target, is_array, 0, {false, false}, std::nullopt});
        return true;
    }

    bool close() {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        const Frame f = frames_.back();
        frames_.pop_back();
        const auto shape = shape_of(f.record);
        if (f.is_array) {
            if (f.index != 2)
                return fail("invalid length " + std::to_string(f.index) + ", expected " + shape.name + " with 2 elements");
            return true;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (!f.seen[i]) return fail(std::string("missing field `") + shape.members[i] + "`");
        }
        return true;
    }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the whole token is a JSON number.
bool is_json_number(std::string_view t) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// The JSON library refuses a number beyond the range of a double wherever it stands, though an
// unlisted member may hold any number. No listed member is ever a number, so such a number can
// only be skipped or be of the wrong type: 0.0 in its place reads the same. Absent when the text
// holds none; strings are passed over with their escapes.
std::optional<std::string> with_numbers_in_range(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            ++i;
            continue;
        }
        if (c != '-' && !is_digit(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() &&
               (is_digit(text[i]) || text[i] == '.' || text[i] == 'e' || text[i] == 'E' || text[i] == '+' || text[i] == '-'))
            ++i;
        const std::string_view token = text.substr(start, i - start);
        if (!is_json_number(token) || std::isfinite(std::strtod(std::string(token).c_str(), nullptr))) continue;
        if (!out) out.emplace();
        out->append(text.substr(copied, start - copied));
        out->append("0.0");
        copied = i;
    }
    if (out) out->append(text.substr(copied));
    return out;
}

}  // namespace

std::variant<Release, ManifestError> read_release(std::string_view text) {
    // The JSON library passes over a byte-order mark silently; the manifest format does not.
    if (!text.empty() && static_cast<unsigned char>(text.front()) == 0xEF)
        return ManifestError{"expected value at line 1 column 1"};
    const std::optional<std::string> in_range = with_numbers_in_range(text);
    if (in_range) text = *in_range;
    Release release;
    StrictReader reader(release);
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) return ManifestError{reader.error.empty() ? "unreadable" : reader.error};
    // Line breaks, bidirectional overrides and the like would reach the screen as they are.
    if (release.version.size() > kMaxVersionBytes || qm::text::has_control_or_format(release.version))
        return ManifestError{"invalid value: version, expected at most 64 bytes without control or format characters"};
    return release;
}

}  // namespace qm::update
