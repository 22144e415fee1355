#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmok::utils::config {

// An object that names one member twice: the JSON library keeps only the last
// value, so a file that says two things would silently mean the second.
class DuplicateKeyError : public std::runtime_error {
public:
    DuplicateKeyError(std::string keyPath, std::size_t firstLine, std::size_t secondLine);
    // Dotted, with [i] for array elements ("ecu.rev_limiter.hard_cut_rpm").
    const std::string keyPath;
    // 1-based lines of the two names.
    const std::size_t firstLine, secondLine;
};

// Copying, comparing and printing a JSON value recurse once per level, so
// every document the program reads is refused past this depth.
inline constexpr std::size_t kMaxJsonNestingDepth = 512;

// A document nested past kMaxJsonNestingDepth, refused at that depth before
// the rest is read (so whether the rest is valid JSON is not known).
class JsonNestingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How strictly a text is read. Configurations and fuel files refuse both;
// the window's own files keep reading as they always have.
struct JsonReadRules {
    bool refuseRepeatedMembers = true;  // else the last of a repeated member counts
    bool refuseTextAfterValue = true;   // else only the first complete value is read
};

// Parses the text as one JSON value. Throws the library's parse_error on a
// syntax error, DuplicateKeyError for a member named twice in one object
// (when refused), and JsonNestingError for a document nested deeper than
// kMaxJsonNestingDepth.
nlohmann::json parseJsonText(const std::string& text, JsonReadRules rules = {});

// As parseJsonText, but any failure gives a discarded value instead of throwing.
nlohmann::json parseJsonTextOrDiscarded(const std::string& text, JsonReadRules rules = {}) noexcept;

// The text's JSON object; empty, with `problem` saying why ("not JSON: ...",
// "holds a JSON array, not an object"), when the text holds none.
std::optional<nlohmann::json> parseJsonObject(const std::string& text, JsonReadRules rules, std::string& problem);

// The text of `value` indented by `indent` spaces for its first `indentedLevels`
// levels and compact below them, so a deep value cannot multiply in size.
std::string dumpJsonText(const nlohmann::json& value, int indent, std::size_t indentedLevels);

}  // namespace velmok::utils::config
