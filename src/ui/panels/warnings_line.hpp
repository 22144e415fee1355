#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The Results window's warnings line, computed apart from drawing: the count
// (which opens the whole list) and the first warning cut to the room left.
namespace velmok::ui::panels::warnings_line {

// "⚠ Warnings (n):", the part that opens and closes the list.
std::string countLabel(std::size_t count);

// `text` as it fits in `width` under `measure` (the drawn width of a string):
// whole when it fits, else cut at a character boundary and ended with "...".
// With no room even for "...", just "...".
std::string elideToWidth(std::string_view text, float width, const std::function<float(std::string_view)>& measure);

}  // namespace velmok::ui::panels::warnings_line
