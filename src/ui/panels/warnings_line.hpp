#pragma once

#include <cstddef>
#include <string>

// The Results window's warnings line, computed apart from drawing: the count,
// which opens the whole list (the first warning beside it is cut to the room
// left by the shared ellipsis cut).
namespace velmok::ui::panels::warnings_line {

// "⚠ Warnings (n):", the part that opens and closes the list.
std::string countLabel(std::size_t count);

}  // namespace velmok::ui::panels::warnings_line
