/*
 * Runs the windowed program, either interactively or as a scripted smoke run that reports through
 * its exit code. Both runs probe for the parts database, create the Application, apply a theme and
 * only then build the MainWindow from the probe. Both release the MainWindow before the
 * Application. The GLFW close flag links the frames to the loop: a frame raises it once the main
 * window or the script is finished.
 */
#include "ui/program_entry.hpp"

#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <exception>
#include <iostream>
#include <memory>

#include "database/database_probe.hpp"
#include "platform/version.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/panels/settings_panel.hpp"
#include "ui/shell/application.hpp"

namespace velmok::ui::program_entry {

namespace {

constexpr const char* kTitle = "VELMOK Engine Simulator";
constexpr const char* kSmokeTitle = "VELMOK Engine Simulator (smoke)";

// File names of the smoke run's screenshots, one per stage.
constexpr const char* kSmokeShotNames[] = {
    "smoke_00_windows",   "smoke_01_new",           "smoke_02_load",         "smoke_03_open",
    "smoke_04_save_as",   "smoke_05_run_dialog",    "smoke_06_simulation",   "smoke_07_export",
    "smoke_08_compatibility", "smoke_09_field_reference", "smoke_10_about",  "smoke_11_message",
    "smoke_12_done"};

// The framebuffer of the frame just drawn (before the swap), top row first.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    // Call it between drawing and presenting a frame. The buffer is sized anew on each call, so a
    // resized window is read whole. Rows stay in OpenGL's bottom-up order until writePng turns
    // them round.
    void read(GLFWwindow* window) {
        glfwGetFramebufferSize(window, &width, &height);
        pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
        // Rows are packed without padding, matching the width * 4 stride that writePng uses.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The window's alpha channel is not meant to be seen.
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    }
    bool writePng(const std::filesystem::path& path) const {
        // Nothing has been read yet, or the framebuffer had no area; (height - 1) below would then
        // point before the buffer.
        if (pixels.empty()) return false;
        const int stride = width * 4;
        // OpenGL's rows run bottom-up: start at the last row, step backwards.
        return stbi_write_png(path.c_str(), width, height, 4, pixels.data() + (height - 1) * stride, -stride) != 0;
    }
};

void printBanner() {
    const std::string rule(40, '=');
    std::cout << rule << '\n'
              << "VELMOK Engine Simulator (GUI)\n"
              << "Version: " << utils::getVersionString() << '\n'
              << "Phase: Alpha - Enhanced Core (unvalidated)\n"
              << rule << '\n'
              << std::endl;
}

}  // namespace

// The count is tested first, so argv[1] is read only when it exists. "--smoke" followed by another
// argument is a usage error.
Mode modeFor(int argc, const char* const* argv) {
    if (argc <= 1) return Mode::Interactive;
    if (argc == 2 && std::strcmp(argv[1], "--smoke") == 0) return Mode::Smoke;
    return Mode::Usage;
}

TypographySettings startupTypography(const AccessibilitySettings& settings) {
    TypographySettings typography;
    // A stored size of 30 becomes 20 and a stored scale of 0.5 becomes 0.8; the settings passed in
    // stay as they are.
    typography.fontSize = std::clamp(settings.fontSize, 12.0f, 20.0f);
    typography.uiScale = std::clamp(settings.uiScale, 0.8f, 1.5f);
    typography.showTooltips = settings.showTooltips;
    return typography;
}

void applyThemeIndex(int themeIndex, const TypographySettings& typography) {
    if (themeIndex == 1) {
        Theme::applyLightTheme(typography);
    } else if (themeIndex == 2) {
        Theme::applyHighContrastTheme(typography);
    } else {
        Theme::applyDarkTheme(typography);
    }
    // The plot style is written from the theme's palette, so this follows whichever theme was
    // chosen.
    Theme::applyPlotTheme();
}

// An unusable catalogue is only a warning here, and the caller carries on. The probe's path is
// printed only when the probe is usable.
void printCatalogueVerdict(const database::DatabaseProbe& probe, std::ostream& out, std::ostream& err) {
    if (probe.status != database::kProbeUsable) {
        err << "Warning: " << probe.message << std::endl;
        err << "Parts selection will be unavailable." << std::endl;
    } else {
        out << "Using database: " << probe.path.string() << std::endl;
    }
}

AccessibilitySettings readStartupSettings() { return panels::SettingsPanel::readStoredSettings(); }

int runInteractive() {
    printBanner();
    // Both are declared outside the try block so that the handlers can still release them.
    std::unique_ptr<Application> app;
    std::unique_ptr<MainWindow> window;
    // The main window goes first, while the Application it was built under still exists. The
    // handlers call this before printing, so the error line comes after the shutdown.
    const auto teardown = [&] {
        window.reset();
        app.reset();
    };
    try {
        // Probed before any window opens, so the verdict is on the console even if the Application
        // then fails to initialize.
        const database::DatabaseProbe probe =
            database::locatePartsDatabase(database::partsDatabaseCandidates());
        printCatalogueVerdict(probe, std::cout, std::cerr);
        app = std::make_unique<Application>(kTitle, 1920, 1080, /*vsync=*/true, /*visible=*/true);
        if (!app->isInitialized()) {
            std::cerr << "Failed to initialize application" << std::endl;
            app.reset();
            return 1;
        }
        const AccessibilitySettings settings = readStartupSettings();
        // The look is settled before the main window is built, so its first frame already uses the
        // stored settings. The typography is kept in Theme as well as applied.
        Theme::currentTypography_ = startupTypography(settings);
        applyThemeIndex(settings.themeIndex, Theme::currentTypography_);
        std::cout << "Application initialized successfully" << std::endl;

        window = std::make_unique<MainWindow>(probe);
        std::cout << "MainWindow created successfully" << std::endl;
        std::cout << "Starting main loop..." << std::endl;
        app->run([&] { interactiveFrame(*window, app->getWindow()); });
        std::cout << "Application shutdown complete" << std::endl;
    } catch (const std::exception& e) {
        teardown();
        std::cerr << "Fatal error: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        teardown();
        std::cerr << "Unknown fatal error occurred" << std::endl;
        return 1;
    }
    teardown();
    return 0;
}

// A click on the close button raises the flag; if the main window does not agree yet, the flag is
// lowered and the frame is drawn as usual. After drawing, the flag copies quitRequested, so a quit
// decided inside the frame also ends the loop. With a null handle the frame is only drawn.
void interactiveFrame(MainWindow& window, GLFWwindow* handle) {
    // The close flag stays down until the main window agrees to quit.
    if (handle != nullptr && glfwWindowShouldClose(handle) != 0 && !window.windowCloseRequested()) {
        glfwSetWindowShouldClose(handle, GLFW_FALSE);
    }
    window.render();
    // The frame may take a quit back (favourites still unsaved): the flag follows.
    if (handle != nullptr) glfwSetWindowShouldClose(handle, window.quitRequested ? GLFW_TRUE : GLFW_FALSE);
}

// Returns 0 for a pass, 1 for a failure and 77 when the Application cannot initialize, so a
// machine without a usable context counts as skipped, not failed.
int runSmoke() {
    std::cout << "VELMOK GUI smoke run (VLM-0192)" << std::endl;
    std::unique_ptr<Application> app;
    std::unique_ptr<MainWindow> window;
    int result = 1;
    try {
        const database::DatabaseProbe probe =
            database::locatePartsDatabase(database::partsDatabaseCandidates());
        // Unlike the interactive run, this one cannot go on without the catalogue, and it stops
        // before creating a window.
        if (probe.status != database::kProbeUsable) {
            std::cerr << "SMOKE FAIL: no usable parts database (" << probe.message
                      << "); build the velmok_seed_db target first" << std::endl;
            return 1;
        }
        app = std::make_unique<Application>(kSmokeTitle, 1600, 900, /*vsync=*/false, /*visible=*/false);
        if (!app->isInitialized()) {
            std::cerr << "SMOKE SKIPPED: no usable OpenGL 3.3 context on this machine" << std::endl;
            app.reset();
            return 77;
        }
        // Fixed typography and the dark theme stand in for the stored settings, so the look does
        // not depend on the user's choices.
        Theme::currentTypography_ = TypographySettings{14.0f, 1.0f, true};
        // Must come before the first frame, because ImGui loads its layout file when that frame
        // starts.
        ImGui::GetIO().IniFilename = nullptr;  // no layout file is read or written
        Theme::applyDarkTheme(Theme::currentTypography_);
        Theme::applyPlotTheme();
        window = std::make_unique<MainWindow>(probe);

        // Test tooling: a PNG of the last frame of every stage.
        const char* shots = std::getenv("VELMOK_SMOKE_SHOTS");
        const std::filesystem::path shotFolder = (shots != nullptr && *shots != '\0') ? shots : "";
        if (!shotFolder.empty()) std::filesystem::create_directories(shotFolder);
        Framebuffer last;
        int lastStage = -1;

        // Lives outside the loop so the verdict below can read the script's last result.
        SmokeStepResult step;
        int frames = 0;
        GLFWwindow* handle = app->getWindow();
        while (!glfwWindowShouldClose(handle)) {
            app->drawFrame([&] {
                step = window->smokeStep();
                window->render();
                ++frames;
                // Raised after rendering, so the final frame is still captured and presented
                // before the loop tests the flag.
                if (step.done) glfwSetWindowShouldClose(handle, GLFW_TRUE);
            });
            if (!shotFolder.empty()) {
                const int stage = window->smokeStage;
                // `last` still holds the previous frame here. When the stage goes from 2 to 3,
                // that frame is saved as smoke_02_load before the new one replaces it. The bound
                // of 12 is the last index of kSmokeShotNames.
                if (lastStage >= 0 && stage != lastStage && lastStage <= 12) {
                    last.writePng(shotFolder / (std::string(kSmokeShotNames[lastStage]) + ".png"));
                }
                last.read(handle);
                lastStage = stage;
                // No later stage change will save the final stage, so it is written as soon as the
                // script is done.
                if (step.done && stage <= 12) {
                    last.writePng(shotFolder / (std::string(kSmokeShotNames[stage]) + ".png"));
                }
            }
            // Presenting comes after the read, since a swap leaves the back buffer's contents
            // undefined.
            app->presentFrame();
        }
        // The flag was raised by something other than the script, so the run counts as a failure
        // even if no step had failed.
        if (!step.done) {
            std::cerr << "SMOKE FAIL: the window closed before the script finished" << std::endl;
            result = 1;
        } else if (step.failed) {
            std::cerr << "SMOKE FAIL after " << frames << " frames: " << step.message << std::endl;
            result = 1;
        } else {
            std::cout << "SMOKE PASS: " << frames << " frames; " << step.message << std::endl;
            result = 0;
        }
    } catch (const std::exception& e) {
        window.reset();
        app.reset();
        std::cerr << "SMOKE FAIL: " << e.what() << std::endl;
        return 1;
    }
    window.reset();
    app.reset();
    return result;
}

}  // namespace velmok::ui::program_entry
