#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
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

// Parses the whole text as one JSON value (text after it is a syntax error).
// Throws the library's parse_error on a syntax error, DuplicateKeyError for a
// member named twice in one object, and std::runtime_error for a document
// nested deeper than copying, comparing and printing it could safely recurse.
nlohmann::json parseJsonText(const std::string& text);

}  // namespace velmok::utils::config
