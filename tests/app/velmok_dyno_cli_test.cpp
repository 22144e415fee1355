// The command-line program on bad input: every case ends quickly with status
// 1 or 2 and a last line that says what is wrong, never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string lastLine;
};

Result runDyno(const std::string& args) {
    const std::string cmd = "timeout 120 " + std::string(VELMOK_BINARY_DIR) + "/bin/velmok-dyno " + args + " 2>&1";
    Result r;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) r.out += buffer.data();
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::string text = r.out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    r.lastLine = text.substr(text.find_last_of('\n') + 1);
    return r;
}

class Scratch {
public:
    Scratch() : dir_(fs::path(::testing::TempDir()) / ("velmok_cli_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    ~Scratch() { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    std::string copyExample(const std::string& relative, const std::string& name) const {
        fs::copy_file(fs::path(VELMOK_SOURCE_DIR) / relative, dir_ / name, fs::copy_options::overwrite_existing);
        return (dir_ / name).string();
    }

private:
    fs::path dir_;
};

std::string example(const char* relative) { return std::string(VELMOK_SOURCE_DIR) + "/" + relative; }

}  // namespace

TEST(VelmokDyno, BadInputEndsWithAStatusAndOneClearLine) {
    Scratch scratch;
    std::string ls3;
    {
        std::ifstream in(example("data/engines/ls3_stock.json"));
        ls3.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string unknownKey = ls3;
    unknownKey.replace(unknownKey.find('{'), 1, "{\"geometry_typo\": {\"bore_mm\": 1},");
    // The turbo example copied away from its map: the relative map name resolves nowhere.
    const std::string orphanTurbo = scratch.copyExample("data/examples/turbo_inline4_ecu.json", "turbo.json");

    struct Case {
        std::string args;
        int status;
        std::string lastLineHas;
    };
    const Case cases[] = {
        {"/no/such/engine.json", 2, "[Config] Load failed: cannot open file"},
        {scratch.write("bad.json", "{\"geometry\": {\"bore_mm\": 86,"), 2, "[Config] Parse failed: invalid JSON"},
        {scratch.write("unknown.json", unknownKey), 2, "geometry_typo"},
        {"--test static " + orphanTurbo, 1, "compressor map"},
        {"--start-rpm 6000 --end-rpm 3000 " + example("data/engines/ls3_stock.json"), 2,
         "End RPM must be greater than Start RPM"},
        {"--pressure-kpa 0 " + example("data/engines/ls3_stock.json"), 2, "Pressure is outside reasonable range"},
        {"--standard SAE " + example("data/engines/ls3_stock.json"), 2, "Unknown correction standard 'SAE'"},
        {"--test warp " + example("data/engines/ls3_stock.json"), 2, "Usage: velmok-dyno"},
        {"--start-rpm abc " + example("data/engines/ls3_stock.json"), 2, "Usage: velmok-dyno"},
    };
    for (const auto& c : cases) {
        const Result r = runDyno(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        const bool named = r.lastLine.find(c.lastLineHas) != std::string::npos ||
                           (c.lastLineHas.rfind("Usage", 0) == 0 && r.out.find(c.lastLineHas) != std::string::npos);
        EXPECT_TRUE(named) << c.args << "\nlast line: " << r.lastLine;
        if (c.status == 1) {
            // A failed run says so once, in its own words, and nothing else does.
            const auto first = r.out.find("Simulation failed: ");
            EXPECT_NE(first, std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Simulation failed: ", first + 1), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("[Worker Thread]"), std::string::npos) << r.out;
        }
    }
}

TEST(VelmokDyno, StaticRunPrintsPeaksAndExports) {
    Scratch scratch;
    const std::string csv = scratch.write("out.csv", "old");
    const std::string json = scratch.write("out.json", "old");
    const Result r = runDyno("--test static --csv " + csv + " --json " + json + " " +
                             example("data/examples/honda_k20a.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Peak Power: "), std::string::npos);
    EXPECT_NE(r.out.find(" N\xC2\xB7m @ "), std::string::npos);
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("Time(s),RPM,", 0), 0u);
}

// The turbo engine's brake sweep takes seconds, so the interrupt lands mid-run.
TEST(VelmokDyno, InterruptCancelsTheRunCleanly) {
    const std::string cmd = "timeout --preserve-status -s INT 0.2 " + std::string(VELMOK_BINARY_DIR) +
                            "/bin/velmok-dyno --test brake " + example("data/examples/turbo_inline4_ecu.json") + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
    const int raw = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(raw)) << out;
    EXPECT_EQ(WEXITSTATUS(raw), 1) << out;
    EXPECT_NE(out.find("Simulation failed: Simulation cancelled by user"), std::string::npos) << out;
}
