/*
 * Runs the real Application and its themes against an actual window, and checks start, loop,
 * teardown and drawn pixels. The first tests construct an Application directly and compare its
 * console output, including starts that fail halfway. The later ones draw through GuiWindow and
 * read the pixels back. Font size and palette are static state in Theme, so a test that changes
 * them puts them back for those that follow.
 */
#include "ui/shell/application.hpp"

#include "fixtures/gui_window.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <stdexcept>
#include <string>

namespace {

using velmok::test::GuiWindow;
using velmok::ui::Application;
using velmok::ui::Theme;

// Decides whether a missing window is a failure or a skip: with CI set to exactly "true" the test
// fails, anywhere else it is skipped.
bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A test that needs a real window but has only a bare Application.
#define REQUIRE_WINDOW(app)                                   \
    do {                                                      \
        if (!(app).isInitialized()) {                         \
            if (underCi()) {                                  \
                FAIL() << "no window could be opened";        \
            }                                                 \
            GTEST_SKIP() << "no window could be opened";      \
        }                                                     \
    } while (false)

TEST(Application, AWindowThatCannotBeCreatedLeavesItUninitialisedAndRunRefusesQuietly) {
    // A zero-sized window is refused by the windowing library (or, without a
    // display, the library itself does not start): construction stops early.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // The inner block makes the destructor run while standard output is still captured, so a
        // shutdown line would be seen by the last check.
        Application app("VELMOK failing window", 0, 0, false, false);
        EXPECT_FALSE(app.isInitialized());
        EXPECT_EQ(app.getWindow(), nullptr);
        // Only one capture per stream can be active, so this one is ended before the next begins;
        // run's message is then compared on its own.
        const std::string constructionErrors = testing::internal::GetCapturedStderr();
        EXPECT_NE(constructionErrors.find("Failed to initialize GLFW\n"), std::string::npos) << constructionErrors;

        testing::internal::CaptureStderr();
        int calls = 0;
        app.run([&] { ++calls; });
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot run - application not initialized\n");
    }
    // Neither the loop lines nor a shutdown line: nothing was built, nothing is torn down.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Application, AFailedRendererStartTearsDownOnlyWhatRuns) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string errors;
    {
        Application app("VELMOK renderer failure", 320, 200, false, false,
                        [](const char*) { return false; });
        // Fetched before the window check, so that the capture has ended on the skip and failure
        // paths too.
        errors = testing::internal::GetCapturedStderr();
        if (app.getWindow() == nullptr) {
            // Ends the capture before leaving early; a capture left open would abort the next test
            // that starts one.
            testing::internal::GetCapturedStdout();
            if (underCi()) {
                FAIL() << "no window could be opened";
            }
            GTEST_SKIP() << "no window could be opened";
        }
        // The object is now half built: window and ImGui context exist, but neither backend runs.
        // The destructor has to cope with exactly this mix.
        EXPECT_FALSE(app.isInitialized());
        EXPECT_FALSE(app.platformBackendRunning());
        EXPECT_FALSE(app.rendererBackendRunning());
        EXPECT_NE(ImGui::GetCurrentContext(), nullptr);  // the contexts stay until teardown
        // Shutting down a backend that is not running trips the library's own
        // checks (or reads freed state); the teardown must skip both.
    }
    // Two levels report the one failure, the backend step first and the ImGui setup around it
    // second.
    EXPECT_EQ(errors, "Failed to initialize ImGui OpenGL3 backend\nFailed to initialize ImGui\n");
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VELMOK GUI Application shutdown complete\n");

    // The windowing library was terminated and can start again.
    GuiWindow again(320, 200);
    VELMOK_REQUIRE_GUI(again);
}

TEST(Application, HiddenWindowWithoutVsyncReportsItselfAndACloseFlagAlreadySetDrawsNothing) {
    testing::internal::CaptureStdout();
    Application app("VELMOK hidden window", 640, 360, false, false);
    // Taken before REQUIRE_WINDOW, which may leave the test and would otherwise leave the capture
    // open.
    const std::string report = testing::internal::GetCapturedStdout();
    REQUIRE_WINDOW(app);
    // rfind with position 0 can match only at the very start, so this tests for a prefix; the
    // version lines that follow vary by machine.
    EXPECT_EQ(report.rfind("VELMOK GUI Application initialized successfully\n  Window: 640x360\n  VSync: Disabled\n", 0),
              0u)
        << report;
    EXPECT_NE(report.find("  OpenGL Version: "), std::string::npos);
    EXPECT_NE(report.find(std::string("  ImGui Version: ") + ImGui::GetVersion() + "\n"), std::string::npos);
    EXPECT_EQ(glfwGetWindowAttrib(app.getWindow(), GLFW_VISIBLE), GLFW_FALSE);
    EXPECT_TRUE(app.platformBackendRunning());
    EXPECT_TRUE(app.rendererBackendRunning());

    // Set before run is entered, so the loop has to look at the flag before its first frame, not
    // after it.
    glfwSetWindowShouldClose(app.getWindow(), GLFW_TRUE);
    testing::internal::CaptureStdout();
    int calls = 0;
    app.run([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Entering main loop...\nExiting main loop\n");
}

TEST(Application, TheFrameThatSetsTheCloseFlagIsCompletedAndExceptionsReachTheCaller) {
    Application app("VELMOK loop", 320, 200, false, false);
    REQUIRE_WINDOW(app);
    // Keeps ImGui from writing its layout file into the working directory.
    ImGui::GetIO().IniFilename = nullptr;
    testing::internal::CaptureStdout();
    int calls = 0;
    int framesAfterClose = 0;
    app.run([&] {
        ++calls;
        ImGui::Begin("Probe");
        ImGui::TextUnformatted("frame");
        ImGui::End();
        // The flag is read before the third call sets it, so framesAfterClose would grow only if a
        // further frame were started.
        if (glfwWindowShouldClose(app.getWindow()) != 0) {
            ++framesAfterClose;
        }
        if (calls == 3) {
            glfwSetWindowShouldClose(app.getWindow(), GLFW_TRUE);
        }
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(framesAfterClose, 0);
    EXPECT_EQ(ImGui::GetFrameCount(), 3);  // the third frame was rendered too
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Entering main loop...\nExiting main loop\n");

    // A throwing frame callback leaves the loop; the caller sees the exception.
    glfwSetWindowShouldClose(app.getWindow(), GLFW_FALSE);
    testing::internal::CaptureStdout();
    // The exception passes straight through run, so the line that reports leaving the loop is not
    // printed.
    EXPECT_THROW(app.run([] { throw std::runtime_error("frame failed"); }), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Entering main loop...\n");
}

TEST(Application, TheInterfaceFontHasTheProgramsSymbols) {
    GuiWindow window(320, 200);
    VELMOK_REQUIRE_GUI(window);
    window.frames(1, {});  // builds the font atlas
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    ASSERT_NE(font, nullptr);
    // FindGlyphNoFallback returns null for a missing symbol, where the ordinary lookup would hand
    // back the replacement glyph and hide the gap.
    for (const ImWchar symbol : {0x26A0, 0x2717, 0x2713, 0x2139, 0x2192, 0x2022, 0x2014, 0x00B0, 0x00E9}) {
        EXPECT_NE(font->FindGlyphNoFallback(symbol), nullptr) << std::hex << symbol;
    }
}

// Rows of the last frame inside the given columns that hold any pixel
// brighter than the dark theme's window background: the ink of a text line.
int inkRows(const GuiWindow& window, int x0, int x1) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < window.pixelHeight(); ++y) {
        for (int x = x0; x < x1; ++x) {
            // Four bytes per pixel, rows one after another: in a 480 wide image the pixel at x 5,
            // y 2 starts at (2 * 480 + 5) * 4 = 3860. The cast makes the arithmetic run in size_t.
            const auto* p = &window.pixels()[(static_cast<std::size_t>(y) * window.pixelWidth() + x) * 4];
            if (p[0] > 128 && p[1] > 128 && p[2] > 128) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    // The height counts both end rows and any gaps between them: ink from row 40 to row 52 gives
    // 13. Without ink the result is 0.
    return first < 0 ? 0 : last - first + 1;
}

// The font-size setting, capped at 20 px and times the interface scale,
// is the size text is drawn at: the atlas is rebuilt between frames when it
// changes, and the ink of a line grows with it.
TEST(Application, TextIsDrawnAtTheChosenFontSize) {
    GuiWindow window(480, 120);
    VELMOK_REQUIRE_GUI(window);
    // The typography is shared by the whole process, so it is saved here and put back after the
    // loop.
    const velmok::ui::TypographySettings saved = Theme::currentTypography_;
    const struct {
        float fontSize, uiScale, drawn;
    } cases[] = {{14, 1.0f, 14}, {20, 1.0f, 20}, {24, 1.0f, 20}, {18, 1.5f, 27}, {12, 0.8f, 10}};
    int inkAt14 = 0;
    int inkAt20 = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fontSize);
        Theme::currentTypography_.fontSize = c.fontSize;
        Theme::currentTypography_.uiScale = c.uiScale;
        float sizeInFrame = 0.0f;
        // The callback runs once per frame, so sizeInFrame ends up with the size used in the last
        // of the two.
        window.frames(2, [&] {
            sizeInFrame = ImGui::GetFontSize();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(480, 120));
            ImGui::Begin("Font", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::SetCursorPos(ImVec2(20, 30));
            ImGui::TextUnformatted("Hg Engine Torque");
            ImGui::End();
        });
        EXPECT_FLOAT_EQ(sizeInFrame, c.drawn);
        EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, c.drawn);
        if (c.uiScale == 1.0f && c.fontSize == 14) {
            inkAt14 = inkRows(window, 10, 300);
            EXPECT_TRUE(window.screenshot("shell_font_14px"));
        }
        if (c.uiScale == 1.0f && c.fontSize == 20) {
            inkAt20 = inkRows(window, 10, 300);
            EXPECT_TRUE(window.screenshot("shell_font_20px"));
        }
    }
    Theme::currentTypography_ = saved;
    window.frames(1, {});
    // The height at 14 px is the divisor below, so a frame without ink has to stop the test here.
    ASSERT_GT(inkAt14, 0);
    // Ink is measured in whole rows, so the ratio only comes near 20 / 14, about 1.43. Rows of 13
    // and 19 give 1.46, which is within the tolerance.
    EXPECT_NEAR(static_cast<double>(inkAt20) / inkAt14, 20.0 / 14.0, 0.12) << inkAt20 << " / " << inkAt14;
}

// A small themed window in each theme, saved for a look.
TEST(Application, ThemedWindowScreenshots) {
    GuiWindow window(640, 400);
    VELMOK_REQUIRE_GUI(window);
    const struct {
        const char* name;
        void (*apply)(const velmok::ui::TypographySettings&);
    } themes[] = {{"shell_theme_dark", &Theme::applyDarkTheme},
                  {"shell_theme_light", &Theme::applyLightTheme},
                  {"shell_theme_high_contrast", &Theme::applyHighContrastTheme}};
    for (const auto& theme : themes) {
        theme.apply(Theme::currentTypography_);
        // The widget values live outside the callback, so they persist across the three frames.
        bool check = true;
        float scale = 0.5f;
        char field[32] = "1.6 L inline four";
        window.frames(3, [&] {
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(600, 360));
            ImGui::Begin("Engine Configuration");
            ImGui::TextUnformatted("\xE2\x9A\xA0 Warning  \xE2\x9C\x97 Error  \xE2\x9C\x93 Valid  \xE2\x84\xB9 Info");
            // The literal is split before the C because C is a hexadecimal digit and would
            // otherwise be read as part of the escape.
            ImGui::TextUnformatted("Intake \xE2\x86\x92 Exhaust \xE2\x80\xA2 Bore 86.0 mm \xE2\x80\x94 20 \xC2\xB0""C");
            ImGui::TextDisabled("Disabled text");
            ImGui::Checkbox("Show tooltips", &check);
            ImGui::SliderFloat("Interface scale", &scale, 0.0f, 1.0f);
            ImGui::InputText("Name", field, sizeof(field));
            ImGui::Button("Run Simulation");
            ImGui::SameLine();
            ImGui::Button("Cancel");
            ImGui::Separator();
            if (ImGui::CollapsingHeader("Valve train", ImGuiTreeNodeFlags_DefaultOpen)) {
                ImGui::BulletText("Intake cam: 248 deg");
            }
            ImGui::End();
        });
        // The offsets below assume a row of 640 pixels; a framebuffer of another size would make
        // them point elsewhere.
        ASSERT_EQ(window.pixelWidth(), 640);
        ASSERT_EQ(window.pixelHeight(), 400);
        // The window background is the theme's, away from any widget.
        const ImVec4 bg = Theme::currentPalette_.windowBg;
        // The window covers x 20 to 620 and y 20 to 380, so the pixel at x 560, y 360 lies inside
        // it near the lower right corner.
        const std::size_t at = (static_cast<std::size_t>(360) * 640 + 560) * 4;
        EXPECT_NEAR(window.pixels()[at + 0], bg.x * 255.0f, 2.0) << theme.name;
        EXPECT_NEAR(window.pixels()[at + 1], bg.y * 255.0f, 2.0) << theme.name;
        EXPECT_NEAR(window.pixels()[at + 2], bg.z * 255.0f, 2.0) << theme.name;
        // Outside it, the loop's clear colour (0.1 grey) shows.
        EXPECT_NEAR(window.pixels()[(static_cast<std::size_t>(5) * 640 + 5) * 4], 0.1 * 255.0, 2.0);
        EXPECT_TRUE(window.screenshot(theme.name));
    }
    // The loop ends on high contrast, so the dark theme is applied again for whatever runs next in
    // this process.
    Theme::applyDarkTheme(Theme::currentTypography_);
}

}  // namespace
