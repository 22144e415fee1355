/*
 * Owns the GLFW window and the GUI contexts from start-up to teardown and drives the frames
 * between. The constructor builds in dependency order and records each stage in a flag, which the
 * destructor reads to undo only what was started. Each frame first settles the font and the layout
 * file, because both must be in place before the GUI library opens its frame. Layout reading and
 * writing is taken away from the library and done here through the program's own file helpers.
 */
#include "ui/shell/application.hpp"

#include <filesystem>

#include "ui/plot/plot.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/imgui_compat.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/window_fit.hpp"
#include "utils/io/atomic_file.hpp"
#include "utils/io/regular_file.hpp"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <iostream>
#include <sstream>

namespace velmok::ui {

namespace {

constexpr const char* kGlfwInitFailed = "Failed to initialize GLFW library";
constexpr const char* kGlfwFailed = "Failed to initialize GLFW";
constexpr const char* kWindowFailed = "Failed to create GLFW window";
constexpr const char* kRendererFailed = "Failed to initialize ImGui OpenGL3 backend";
constexpr const char* kImGuiFailed = "Failed to initialize ImGui";
constexpr const char* kInitialized = "VELMOK GUI Application initialized successfully";
constexpr const char* kCannotRun = "Cannot run - application not initialized";
constexpr const char* kEnteringLoop = "Entering main loop...";
constexpr const char* kExitingLoop = "Exiting main loop";
constexpr const char* kShutdown = "VELMOK GUI Application shutdown complete";

bool startOpenGl3Renderer(const char* glslVersion) { return ImGui_ImplOpenGL3_Init(glslVersion); }

// Shrinks a window that the primary monitor's work area cannot hold to that
// work area; returns the size the window has now.
WindowFit fitToPrimaryWorkArea(GLFWwindow* window, int width, int height) {
    ScreenRect area;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    }
    // GLFW window sizes cover the content only, so the title bar and borders are measured
    // separately for the whole window to fit.
    FrameMargins frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    const WindowFit fit = fitWindowToWorkArea(width, height, area, frame);
    if (fit.fitted) {
        glfwSetWindowSize(window, fit.width, fit.height);
        glfwSetWindowPos(window, fit.x, fit.y);
    }
    return fit;
}

}  // namespace

// Clearing IniFilename is what turns the library's own loading and saving off. The size is asked
// for only when the kind is empty, and an error from that query keeps the name, so a layout file
// that does not exist yet can still be created.
void keepLayoutFileSafe(ImGuiIO& io, std::ostream& err) {
    if (io.IniFilename == nullptr) return;
    const std::string kind = utils::io::nonRegularKind(io.IniFilename);
    std::error_code ec;
    const std::uintmax_t size = kind.empty() ? std::filesystem::file_size(io.IniFilename, ec) : 0;
    if (kind.empty() && (ec || size <= utils::io::kMaxReadBytes)) return;
    err << "Warning: the layout file " << io.IniFilename << " is "
        << (kind.empty() ? utils::io::tooLargeReason() : kind + ", not a regular file")
        << "; the window layout is neither read nor saved" << std::endl;
    io.IniFilename = nullptr;
}

Application::Application(const std::string& title, int width, int height, bool vsync, bool visible)
    : Application(title, width, height, vsync, visible, &startOpenGl3Renderer) {}

Application::Application(const std::string& title_, int width_, int height_, bool vsync_, bool visible_,
                         RendererInit rendererInit)
    : vsync(vsync_), title(title_), width(width_), height(height_), visible(visible_) {
    // GLFW allows this before glfwInit, so errors raised during initialisation are reported as
    // well.
    glfwSetErrorCallback(&Application::glfwErrorCallback);
    if (glfwInit() != GLFW_TRUE) {
        std::cerr << kGlfwInitFailed << std::endl;
        std::cerr << kGlfwFailed << std::endl;
        return;
    }

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_SAMPLES, 4);
    // A shown window is created hidden and shown once it fits its screen.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

    window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window == nullptr) {
        std::cerr << kWindowFailed << std::endl;
        // GLFW is ended here because window stays null and the destructor then returns at once.
        glfwTerminate();
        std::cerr << kGlfwFailed << std::endl;
        return;
    }
    if (visible) {
        const WindowFit fit = fitToPrimaryWorkArea(window, width, height);
        width = fit.width;
        height = fit.height;
        glfwShowWindow(window);
    }
    // The context must be current before the swap interval is set and before the renderer backend
    // starts, since both act on the current context.
    glfwMakeContextCurrent(window);
    glfwSwapInterval(vsync ? 1 : 0);

    ImGui::CreateContext();
    plot::createContext();
    contextsCreated = true;

    ImGuiIO& io = ImGui::GetIO();
    keepLayoutFileSafe(io, std::cerr);
    compat::enableDockingAndViewports(io);
    // The built-in font lacks the symbols the program's texts use.
    fontPixels = interfaceFontPixels(Theme::currentTypography_);
    loadInterfaceFont(*io.Fonts, std::cerr, fontPixels);

    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;

    // Passing true lets the backend install its own GLFW input callbacks.
    platformBackendStarted = ImGui_ImplGlfw_InitForOpenGL(window, true);
    // On failure initialized stays false, so run refuses to start, but the window and contexts
    // remain for the destructor to release.
    if (!rendererInit(kGlslVersion)) {
        std::cerr << kRendererFailed << std::endl;
        if (platformBackendStarted) {
            ImGui_ImplGlfw_Shutdown();
            platformBackendStarted = false;
        }
        std::cerr << kImGuiFailed << std::endl;
        return;
    }
    rendererBackendStarted = true;

    ImGui::StyleColorsDark();

    initialized = true;
    const auto* glVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::cout << kInitialized << std::endl;
    std::cout << "  Window: " << width << "x" << height << std::endl;
    std::cout << "  VSync: " << (vsync ? "Enabled" : "Disabled") << std::endl;
    std::cout << "  OpenGL Version: " << (glVersion != nullptr ? glVersion : "") << std::endl;
    std::cout << "  ImGui Version: " << ImGui::GetVersion() << std::endl;
}

Application::~Application() {
    // Null means that GLFW failed to start or was already terminated by the constructor, so
    // nothing is left to release.
    if (window == nullptr) {
        return;
    }
    // Shut down only the backends that are running: after a failed renderer
    // start the platform backend is already down and the renderer never ran.
    if (contextsCreated) {
        saveLayout(/*now=*/true);
    }
    // The backends go before the contexts that hold their state, and the window goes last because
    // the renderer needs its OpenGL context to free its objects.
    if (rendererBackendStarted) {
        ImGui_ImplOpenGL3_Shutdown();
    }
    if (platformBackendStarted) {
        ImGui_ImplGlfw_Shutdown();
    }
    if (contextsCreated) {
        plot::destroyContext();
        ImGui::DestroyContext();
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    std::cout << kShutdown << std::endl;
}

void Application::run(std::function<void()> frame) {
    if (!initialized) {
        std::cerr << kCannotRun << std::endl;
        return;
    }
    std::cout << kEnteringLoop << std::endl;
    while (glfwWindowShouldClose(window) == 0) {
        drawFrame(frame);
        presentFrame();
    }
    std::cout << kExitingLoop << std::endl;
}

void Application::drawFrame(const std::function<void()>& frame) {
    glfwPollEvents();
    // The font and layout steps must come before NewFrame, which locks the atlas and, on its first
    // call, would open the layout file itself.
    refreshInterfaceFont();
    takeOverLayoutFile();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    if (frame) {
        frame();
    }
    ImGui::Render();
    saveLayout(/*now=*/false);

    int framebufferWidth = 0;
    int framebufferHeight = 0;
    // The framebuffer can be larger than the window in screen coordinates on high-density
    // displays, so the viewport uses its pixel size.
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

#ifdef IMGUI_HAS_VIEWPORT
    if (compat::viewportsEnabled(ImGui::GetIO())) {
        // Drawing detached windows makes their contexts current; restoring this one keeps the next
        // frame's OpenGL calls on the main window.
        GLFWwindow* current = glfwGetCurrentContext();
        ImGui::UpdatePlatformWindows();
        ImGui::RenderPlatformWindowsDefault();
        glfwMakeContextCurrent(current);
    }
#endif
}

// The atlas can only change between frames; a size change (settings panel,
// start-up settings) rebuilds it at the new size so text stays crisp rather
// than being scaled up.
void Application::refreshInterfaceFont() {
    const float wanted = interfaceFontPixels(Theme::currentTypography_);
    // Exact comparison works because both values are whole numbers from the same rounding. A font
    // size of 14 at scale 1.25 gives 17.5, stored as 18, and moving the scale to 1.3 gives 18.2,
    // again 18, so nothing is rebuilt.
    if (wanted == fontPixels) {
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    // Before the first frame the renderer has not uploaded the atlas yet and
    // will upload the rebuilt one itself.
    const bool uploaded = io.Fonts->TexID != nullptr;
    io.Fonts->Clear();
    std::ostringstream alreadyWarned;  // a missing font file was reported at start-up
    loadInterfaceFont(*io.Fonts, alreadyWarned, wanted);
    fontPixels = wanted;
    if (uploaded) {
        // The old texture still holds the previous glyphs, so it is replaced before the next frame
        // draws with the new atlas coordinates.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}

void Application::takeOverLayoutFile() {
    ImGuiIO& io = ImGui::GetIO();
    // Null is the usual case after the first frame. A name set on the io object later is checked
    // and taken over in the same way.
    if (io.IniFilename == nullptr) return;
    keepLayoutFileSafe(io, std::cerr);
    if (io.IniFilename == nullptr) return;
    layoutPath = io.IniFilename;
    io.IniFilename = nullptr;
    // Settings already loaded are kept; only the path for later saves changes.
    if (ImGui::GetCurrentContext()->SettingsLoaded) return;
    const utils::io::RegularFileRead file = utils::io::readRegularFile(layoutPath);
    if (file.ok()) ImGui::LoadIniSettingsFromMemory(file.content.data(), file.content.size());
}

// With IniFilename null, the library raises WantSaveIniSettings instead of writing a file, and
// this method answers that request.
void Application::saveLayout(bool now) {
    ImGuiIO& io = ImGui::GetIO();
    if (!now && !io.WantSaveIniSettings) return;
    // Cleared before the write is tried, so a failure is not retried every frame but waits for the
    // next request or the exit.
    io.WantSaveIniSettings = false;
    // Without a drawn frame no path has been taken over, so closing at once leaves an existing
    // layout file untouched.
    if (layoutPath.empty() || !ImGui::GetCurrentContext()->SettingsLoaded) return;
    // A pipe or a device there now would hold the window until its reader reads.
    std::string refusal;
    if (const std::string kind = utils::io::nonRegularKind(layoutPath); !kind.empty()) {
        refusal = "is " + kind + ", not a regular file";
    } else {
        std::size_t size = 0;
        const char* text = ImGui::SaveIniSettingsToMemory(&size);
        // The text belongs to the GUI context, so it is copied into a string with the length the
        // library reported.
        const auto written = utils::io::writeFileAtomically(layoutPath, std::string(text, size));
        if (!written.ok) refusal = "could not be written (" + utils::io::describeWriteFailure(written) + ")";
    }
    // A repeated reason is printed once. A successful write empties layoutRefusal, so the same
    // failure after it is reported again.
    if (!refusal.empty() && refusal != layoutRefusal) {
        std::cerr << "Warning: the layout file " << layoutPath << " " << refusal << "; the window layout is not saved"
                  << std::endl;
    }
    layoutRefusal = refusal;
}

// With vsync on, the swap interval of 1 makes swaps wait for the display's refresh, which paces
// the loop.
void Application::presentFrame() { glfwSwapBuffers(window); }

void Application::glfwErrorCallback(int error, const char* description) {
    std::cerr << "GLFW Error " << error << ": " << (description != nullptr ? description : "") << std::endl;
}

}  // namespace velmok::ui
