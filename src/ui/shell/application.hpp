#pragma once

// The program's one top-level window: an OpenGL 3.3 core context, the GUI and
// plot contexts with the GLFW and OpenGL 3 backends, and the frame loop.
// Failures are reported as console lines and the initialised flag, not thrown.
#include <functional>
#include <iosfwd>
#include <string>

struct GLFWwindow;
struct ImGuiIO;

namespace velmok::ui {

// The layout file is read at the first frame and written when the layout
// changes and at exit; a named pipe there would hold either forever. Anything
// at that name but a regular file (or one past the read limit) is left alone:
// the name is dropped (a warning on `err`), so the layout is neither read nor
// saved.
void keepLayoutFileSafe(ImGuiIO& io, std::ostream& err);

class Application {
public:
    // Starts the renderer backend with a shader version text; true when it
    // started. The window test harness swaps it to reach the failure path.
    using RendererInit = bool (*)(const char* glslVersion);

    Application(const std::string& title, int width, int height, bool vsync, bool visible);
    Application(const std::string& title, int width, int height, bool vsync, bool visible,
                RendererInit rendererInit);
    ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    Application(Application&&) = delete;
    Application& operator=(Application&&) = delete;

    bool isInitialized() const { return initialized; }
    GLFWwindow* getWindow() const { return window; }

    // Draws frames until the window's close flag is set; the frame in which
    // it becomes set is completed. Exceptions from `frame` leave the loop.
    void run(std::function<void()> frame);

    // One pass of the loop up to, not including, the swap: poll events, start
    // a GUI frame, call `frame` (when it holds a target), render and draw.
    // The framebuffer can be read between this and presentFrame.
    void drawFrame(const std::function<void()>& frame);
    void presentFrame();

    bool platformBackendRunning() const { return platformBackendStarted; }
    bool rendererBackendRunning() const { return rendererBackendStarted; }

    static void glfwErrorCallback(int error, const char* description);

    static constexpr const char* kGlslVersion = "#version 330";

    // The layout file the window reads at start and writes when the layout
    // changes and at exit, through the program's own writer; empty for none.
    const std::string& layoutFile() const { return layoutPath; }

private:
    void refreshInterfaceFont();
    // Takes the GUI library's layout file name over, so the library itself
    // never opens it (its writer waits on a pipe's reader).
    void takeOverLayoutFile();
    // Writes the layout when the library asks for it, or `now`.
    void saveLayout(bool now);

    GLFWwindow* window = nullptr;
    bool initialized = false;
    bool vsync;
    std::string title;
    int width;
    int height;
    bool visible;
    // Which backends are running, so teardown shuts down only those.
    bool platformBackendStarted = false;
    bool rendererBackendStarted = false;
    bool contextsCreated = false;
    float fontPixels = 0.0f;  // size of the font in the atlas
    std::string layoutPath;
    std::string layoutRefusal;  // why the layout was last not written, said once
};

}  // namespace velmok::ui
