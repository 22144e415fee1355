// Checks that the key codes of the compatibility header are GLFW's.
#include "ui/shell/imgui_compat.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace velmok::ui::compat {

static_assert(kKeySpace == GLFW_KEY_SPACE);
static_assert(kKeyComma == GLFW_KEY_COMMA);
static_assert(kKeyA == GLFW_KEY_A);
static_assert(kKeyZ == GLFW_KEY_Z);
static_assert(kKeyEscape == GLFW_KEY_ESCAPE);
static_assert(kKeyEnter == GLFW_KEY_ENTER && kKeyKeypadEnter == GLFW_KEY_KP_ENTER);
static_assert(kKeyF1 == GLFW_KEY_F1);
static_assert(letterKey('s') == GLFW_KEY_S && letterKey('N') == GLFW_KEY_N);

}  // namespace velmok::ui::compat
