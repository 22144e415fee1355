/*
 * Formats a count as the warnings label: 3 gives "⚠ Warnings (3):".
 */
#include "ui/panels/warnings_line.hpp"

#include <string>

namespace velmok::ui::panels::warnings_line {

std::string countLabel(std::size_t count) {
    return "\xE2\x9A\xA0 Warnings (" + std::to_string(count) + "):";
}

}  // namespace velmok::ui::panels::warnings_line
