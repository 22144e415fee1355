#pragma once

#include <cctype>
#include <string>

namespace velmok::utils {

// The text with ASCII capitals made small; keys, levels and names compared
// without regard to case go through here.
inline std::string asciiLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace velmok::utils
