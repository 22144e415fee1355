#include "utils/config/json_text.hpp"

#include "utils/text/visible_text.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace velmok::utils::config {

namespace {

using nlohmann::json;

// Walks the text for the parser and remembers how far it has read, so the
// handler can tell on which line a member's name ended.
class TrackedChars {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChars() = default;
    TrackedChars(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
    reference operator*() const { return *at_; }
    TrackedChars& operator++() {
        ++at_;
        if (furthest_ != nullptr && at_ > *furthest_) *furthest_ = at_;
        return *this;
    }
    TrackedChars operator++(int) {
        TrackedChars before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedChars& other) const { return at_ == other.at_; }
    bool operator!=(const TrackedChars& other) const { return at_ != other.at_; }

private:
    const char* at_ = nullptr;
    const char** furthest_ = nullptr;
};

// Builds the document as the library does, and keeps, for each open object,
// the names seen so far with their lines.
class StrictHandler {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    StrictHandler(json& result, const char* begin, const char* const* furthest, bool refuseRepeated)
        : dom_(result, true), counted_(begin), furthest_(furthest), refuseRepeated_(refuseRepeated) {}

    bool null() { return element(dom_.null()); }
    bool boolean(bool v) { return element(dom_.boolean(v)); }
    bool number_integer(number_integer_t v) { return element(dom_.number_integer(v)); }
    bool number_unsigned(number_unsigned_t v) { return element(dom_.number_unsigned(v)); }
    bool number_float(number_float_t v, const string_t& s) { return element(dom_.number_float(v, s)); }
    bool string(string_t& v) { return element(dom_.string(v)); }
    bool binary(binary_t& v) { return element(dom_.binary(v)); }

    bool start_object(std::size_t n) {
        open(false);
        return dom_.start_object(n);
    }
    bool key(string_t& name) {
        Frame& frame = frames_.back();
        // The parser calls this right after reading the closing quote.
        const std::size_t line = currentLine();
        if (const auto seen = frame.lines.find(name); seen != frame.lines.end()) {
            if (refuseRepeated_) throw DuplicateKeyError(pathTo(name), seen->second, line);
        } else {
            frame.lines.emplace(name, line);
        }
        frame.key = name;
        return dom_.key(name);
    }
    bool end_object() {
        frames_.pop_back();
        return element(dom_.end_object());
    }
    bool start_array(std::size_t n) {
        open(true);
        return dom_.start_array(n);
    }
    bool end_array() {
        frames_.pop_back();
        return element(dom_.end_array());
    }
    // The library's own error type passes through whole, its byte position included.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return dom_.parse_error(position, token, e);
    }

private:
    struct Frame {
        bool array = false;
        std::size_t index = 0;  // of the element being read, in an array
        std::string key;        // of the member being read, in an object
        std::map<std::string, std::size_t> lines;
    };

    void open(bool array) {
        if (frames_.size() >= kMaxJsonNestingDepth) {
            throw JsonNestingError("document nested deeper than " + std::to_string(kMaxJsonNestingDepth) + " levels");
        }
        frames_.push_back(Frame{array, 0, {}, {}});
    }
    // A whole value was read: in an array the next one has the next index.
    bool element(bool go) {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
        return go;
    }
    std::size_t currentLine() {
        const char* until = *furthest_;
        line_ += static_cast<std::size_t>(std::count(counted_, until, '\n'));
        counted_ = until;
        return line_;
    }
    std::string pathTo(const std::string& name) const {
        std::string path;
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            if (f.array) {
                path += "[" + std::to_string(f.index) + "]";
            } else {
                if (!path.empty()) path += ".";
                path += f.key;
            }
        }
        if (!path.empty()) path += ".";
        return path + name;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::vector<Frame> frames_;
    const char* counted_;
    const char* const* furthest_;
    bool refuseRepeated_;
    std::size_t line_ = 1;
};

void dumpInto(std::string& out, const json& value, int indent, std::size_t levels, std::size_t depth) {
    const bool container = value.is_object() || value.is_array();
    if (!container || value.empty() || depth >= levels) {
        out += value.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    const std::string inner(static_cast<std::size_t>(indent) * (depth + 1), ' ');
    out += value.is_object() ? "{\n" : "[\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        if (value.is_object()) {
            out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
            out += ": ";
        }
        dumpInto(out, *it, indent, levels, depth + 1);
    }
    out += "\n" + std::string(static_cast<std::size_t>(indent) * depth, ' ');
    out += value.is_object() ? "}" : "]";
}

// The library's parse error quotes the text it last read ("last read:
// '...'") as it was, bytes that are not UTF-8 and all, and at any length.
// The same error, its quote made visible and bounded.
json::parse_error withVisibleQuote(const json::parse_error& e) {
    std::string message = e.what();
    constexpr std::string_view kLead = "last read: '";
    const std::size_t from = message.find(kLead);
    const std::size_t head = message.find(": ");
    if (from == std::string::npos || head == std::string::npos || head > from) return e;
    const std::size_t start = from + kLead.size();
    std::size_t end = message.rfind("'; expected ");
    if (end == std::string::npos || end < start) end = message.size() - 1;
    if (end < start) return e;
    message.replace(start, end - start, text::quotedText(std::string_view(message).substr(start, end - start)));
    const std::string explanation = message.substr(head + 2);
    // The line and column the library gave, read back from its own words.
    std::size_t line = 0, column = 0;
    if (std::sscanf(message.c_str() + message.find("parse error"), "parse error at line %zu, column %zu", &line,
                    &column) == 2 &&
        line > 0) {
        const nlohmann::detail::position_t at{e.byte, column, line - 1};
        return json::parse_error::create(e.id, at, explanation, nullptr);
    }
    return json::parse_error::create(e.id, e.byte, explanation, nullptr);
}

}  // namespace

DuplicateKeyError::DuplicateKeyError(std::string path, std::size_t first, std::size_t second)
    : std::runtime_error("duplicate key \"" + text::quotedText(path) + "\" (lines " + std::to_string(first) + " and " +
                         std::to_string(second) + ")"),
      keyPath(std::move(path)),
      firstLine(first),
      secondLine(second) {}

json parseJsonText(const std::string& text, JsonReadRules rules) {
    // The parser takes a NUL byte for the end of the text, so whatever
    // follows one would go unread; JSON has no place for one outside a string
    // (and inside one it must be written \u0000).
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        const std::size_t lineStart = text.rfind('\n', nul) == std::string::npos ? 0 : text.rfind('\n', nul) + 1;
        const nlohmann::detail::position_t at{nul + 1, nul - lineStart + 1,
                                              static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'))};
        throw json::parse_error::create(101, at, "syntax error: a NUL byte, which JSON text never holds", nullptr);
    }
    json result;
    const char* const begin = text.data();
    const char* furthest = begin;
    StrictHandler handler(result, begin, &furthest, rules.refuseRepeatedMembers);
    try {
        json::sax_parse(TrackedChars(begin, &furthest), TrackedChars(begin + text.size(), nullptr), &handler,
                        json::input_format_t::json, rules.refuseTextAfterValue);
    } catch (const json::parse_error& e) {
        throw withVisibleQuote(e);
    }
    return result;
}

json parseJsonTextOrDiscarded(const std::string& text, JsonReadRules rules) noexcept {
    try {
        return parseJsonText(text, rules);
    } catch (...) {
        return json(json::value_t::discarded);
    }
}

std::optional<json> parseJsonObject(const std::string& text, JsonReadRules rules, std::string& problem) {
    json document;
    try {
        document = parseJsonText(text, rules);
    } catch (const std::exception& e) {
        problem = std::string("not JSON: ") + e.what();
        return std::nullopt;
    }
    if (!document.is_object()) {
        problem = std::string("holds a JSON ") + document.type_name() + ", not an object";
        return std::nullopt;
    }
    return document;
}

std::string dumpJsonText(const json& value, int indent, std::size_t indentedLevels) {
    std::string out;
    dumpInto(out, value, indent, indentedLevels, 0);
    return out;
}

}  // namespace velmok::utils::config
