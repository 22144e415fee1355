// Windowed program entry. Until the main window exists this opens the
// application window, draws one frame and closes it.
#include "ui/shell/application.hpp"
#include "ui/shell/theme.hpp"

#include <GLFW/glfw3.h>

int main() {
    velmok::ui::Application app("VELMOK Engine Simulator", 1920, 1080, true, true);
    if (!app.isInitialized()) {
        return 1;
    }
    velmok::ui::Theme::applyDarkTheme(velmok::ui::Theme::currentTypography_);
    velmok::ui::Theme::applyPlotTheme();
    app.run([&app] { glfwSetWindowShouldClose(app.getWindow(), GLFW_TRUE); });
    return 0;
}
