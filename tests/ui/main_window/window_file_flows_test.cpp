// The window's own writes and reads never destroy a file a run reads and
// never wait on the other end of a pipe: exports, Save As, the new-engine
// template.
#include "ui/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "fixtures/imgui_headless.hpp"
#include "fixtures/main_window_home.hpp"
#include "fixtures/watchdog.hpp"
#include "ui/panels/rendered_text.hpp"
#include "ui/panels/save_config_dialog.hpp"
#include "ui/panels/simulation_config_dialog.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::ui::ExportKind;
using velmok::ui::MainWindow;

const fs::path kData = fs::path(VELMOK_SOURCE_DIR) / "data";

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of the turbocharged example beside its compressor map, and of the
// E85 example beside its fuel file, in the test's own folder.
class WindowFileFlows : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"examples", "maps", "fuels"}) fs::create_directories(root_ / folder);
        fs::copy_file(kData / "examples" / "turbo_inline4_ecu.json", turbo_);
        fs::copy_file(kData / "maps" / "small_turbo_compressor.csv", map_);
        fs::copy_file(kData / "examples" / "e85_fuel_file_inline4.json", e85_);
        fs::copy_file(kData / "fuels" / "e85_blend.json", fuel_);
    }
    static void finishRun(MainWindow& window) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (window.run.isRunning() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(window.takeOverFinishedRun());
    }
    static void runStatic(MainWindow& window) {
        auto& setup = window.simulationConfigDialog->setup;
        setup.simulationMode = 1;
        setup.startRpm = 3000.0f;
        setup.endRpm = 3500.0f;
        window.runDynoSimulation(window.simulationConfigDialog->buildDynoConfig());
        finishRun(window);
        ASSERT_FALSE(window.currentResults.dataPoints.empty()) << window.messageBody;
    }

    velmok::test::MainWindowHome home_{"velmok_file_flows"};
    const fs::path root_ = home_.root();
    const fs::path turbo_ = root_ / "examples" / "turbo.json";
    const fs::path map_ = root_ / "maps" / "small_turbo_compressor.csv";
    const fs::path e85_ = root_ / "examples" / "e85.json";
    const fs::path fuel_ = root_ / "fuels" / "e85_blend.json";
};

// Export Results, Export All Runs and Save As refuse the files the loaded
// engine reads, and those the shown results' run read after another engine
// was loaded, naming the key; each file stays as it was.
TEST_F(WindowFileFlows, WritesOntoAFileARunReadsAreRefusedNamingIt) {
    MainWindow window(velmok::test::noCatalogue());
    window.loadConfigFromPath(turbo_.string());
    ASSERT_EQ(window.currentFilePath, turbo_.string()) << window.messageBody;
    runStatic(window);
    const std::string mapBefore = contentOf(map_);
    const std::string turboBefore = contentOf(turbo_);
    const std::string fuelBefore = contentOf(fuel_);
    const std::string mapKey = "forced_induction.turbo.compressor_map";
    const std::string fuelKey = "fuel.properties_file";

    struct Case {
        const char* what;
        fs::path target;
        std::string expected;
    };
    const Case loadedTurbo[] = {
        {"the loaded configuration", turbo_, " is the configuration file; the results would overwrite it"},
        {"its map", map_, " is the file " + mapKey + " names ("},
        {"its map through a link", root_ / "link.csv", " is the file " + mapKey + " names ("},
    };
    fs::create_symlink(map_, root_ / "link.csv");
    for (const Case& c : loadedTurbo) {
        for (ExportKind kind : {ExportKind::ResultsCsv, ExportKind::ResultsJson, ExportKind::AllRunsCsv}) {
            SCOPED_TRACE(std::string(c.what) + ", export " + std::to_string(static_cast<int>(kind)));
            window.messageBody.clear();
            window.writeExport(kind, c.target.string());
            EXPECT_EQ(window.messageKind, 1);
            EXPECT_EQ(window.messageBody.rfind("Refused: " + c.target.string() + c.expected, 0), 0u)
                << window.messageBody;
        }
    }
    // Save As onto the map: a configuration in place of the map would make
    // the engine read itself as its map.
    window.actionSaveAsConfig();
    window.saveConfigDialog->onSave(map_.string());
    EXPECT_EQ(window.messageTitle, "Save Failed");
    EXPECT_NE(window.messageBody.find("is the file " + mapKey + " names"), std::string::npos) << window.messageBody;
    EXPECT_EQ(window.currentFilePath, turbo_.string());

    // Another engine loaded: its fuel file is refused, and so is the map the
    // shown run read.
    window.loadConfigFromPath(e85_.string());
    ASSERT_EQ(window.currentFilePath, e85_.string()) << window.messageBody;
    window.actionSaveAsConfig();
    window.saveConfigDialog->onSave(fuel_.string());
    EXPECT_EQ(window.messageTitle, "Save Failed");
    EXPECT_NE(window.messageBody.find("is the file " + fuelKey + " names"), std::string::npos) << window.messageBody;
    for (const fs::path& target : {fuel_, map_, turbo_}) {
        window.messageBody.clear();
        window.writeExport(ExportKind::ResultsCsv, target.string());
        EXPECT_EQ(window.messageBody.rfind("Refused: " + target.string() + " is the ", 0), 0u) << window.messageBody;
    }

    EXPECT_EQ(contentOf(map_), mapBefore);
    EXPECT_EQ(contentOf(turbo_), turboBefore);
    EXPECT_EQ(contentOf(fuel_), fuelBefore);
    // A file no run reads is written as before.
    window.writeExport(ExportKind::ResultsCsv, (root_ / "out.csv").string());
    EXPECT_EQ(window.messageKind, 0) << window.messageBody;
    EXPECT_TRUE(fs::exists(root_ / "out.csv"));
}

// An export into a named pipe whose reader does not read, and a template
// that is a named pipe, return at once saying what the file is.
TEST_F(WindowFileFlows, PipesNeverHoldTheWindow) {
    MainWindow window(velmok::test::noCatalogue());
    for (int i = 0; i < 400; ++i) {
        velmok::dyno::DynoDataPoint point;
        point.rpm = 1000.0 + i;
        window.currentResults.dataPoints.push_back(point);
    }
    const fs::path pipe = root_ / "export.csv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader that never reads, with the smallest buffer the system allows.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    for (ExportKind kind : {ExportKind::ResultsCsv, ExportKind::ResultsJson, ExportKind::AllRunsCsv}) {
        const velmok::test::Watchdog guard(std::chrono::seconds(2), "an export into a pipe nobody reads");
        window.writeExport(kind, pipe.string());
        EXPECT_EQ(window.messageKind, 1);
        EXPECT_EQ(window.messageBody, "Refused: " + pipe.string() +
                                          " is a named pipe, not a regular file; the window writes only regular files");
    }
    ::close(reader);

    // New Configuration reads the template from the data folder found first:
    // one in the working folder.
    fs::create_directories(root_ / "data" / "examples");
    const fs::path templatePipe = root_ / "data" / "examples" / "honda_k20a.json";
    ASSERT_EQ(::mkfifo(templatePipe.c_str(), 0600), 0);
    fs::current_path(root_);
    {
        const velmok::test::Watchdog guard(std::chrono::seconds(2), "New Configuration from a template pipe");
        window.resetToNewConfig();
    }
    EXPECT_EQ(window.messageTitle, "New Configuration");
    EXPECT_NE(window.messageBody.find("Not a regular file: it is a named pipe."), std::string::npos)
        << window.messageBody;
    EXPECT_TRUE(fs::is_fifo(templatePipe));
}

// Save As and the exports say why the window will not write a named pipe, a
// socket or a folder as soon as the name is typed, and "Save" offers no
// overwrite of it: the dialog stays, nothing is asked and nothing written.
TEST_F(WindowFileFlows, TheSaveDialogsRefuseWhatTheWindowWillNotWriteAsTheNameIsTyped) {
    MainWindow window(velmok::test::noCatalogue());
    window.loadConfigFromPath(turbo_.string());
    ASSERT_EQ(window.currentFilePath, turbo_.string()) << window.messageBody;
    window.currentResults.dataPoints.resize(2);
    const fs::path folder = turbo_.parent_path();
    window.lastExportDirectory = folder.string();

    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    fs::create_directory(folder / "taken.json");
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (folder / "socket.json").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    velmok::test::HeadlessImGui gui;
    const std::pair<const char*, const char*> targets[] = {
        {"pipe.json", "a named pipe"}, {"socket.json", "a socket"}, {"taken.json", "a folder"}};
    for (const bool exporting : {false, true}) {
        if (exporting) {
            window.requestExport(ExportKind::ResultsJson);
        } else {
            window.actionSaveAsConfig();
        }
        auto& dialog = exporting ? *window.exportDialog : *window.saveConfigDialog;
        ASSERT_TRUE(dialog.isOpen);
        ASSERT_EQ(dialog.currentDirectory, folder);
        for (const auto& [name, kind] : targets) {
            SCOPED_TRACE(std::string(exporting ? "export: " : "Save As: ") + name);
            dialog.setFileName(name);
            const velmok::test::RenderedText shown([&] { dialog.render(); });
            gui.frames(2, shown.drawer());
            const std::string text = shown.text();
            EXPECT_NE(text.find(std::string(name) + " is " + kind + ", not a regular file"), std::string::npos)
                << text;
            EXPECT_EQ(text.find("will be overwritten"), std::string::npos) << text;
            window.messageBody.clear();
            dialog.save();
            EXPECT_FALSE(dialog.confirmOverwrite);
            EXPECT_TRUE(dialog.isOpen);
            EXPECT_TRUE(window.messageBody.empty()) << window.messageBody;
        }
        dialog.cancel();
        gui.frames(2, [&] { dialog.render(); });
    }
    ::close(socketFd);
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.json"));
    EXPECT_TRUE(fs::is_directory(folder / "taken.json"));
}

}  // namespace
