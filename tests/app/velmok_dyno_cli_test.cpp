// The command-line program on bad input: every case ends quickly with status
// 1 or 2 and a last line that says what is wrong, never a crash or a hang.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dyno_process.hpp"
#include "fixtures/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

using velmok::testing::DynoProcess;
using velmok::testing::ScratchFolder;

struct Result {
    int status = -1;
    std::string out, err;
    std::string lastLine;  // of standard error
};

Result runDyno(const std::vector<std::string>& args) {
    DynoProcess p(args);
    Result r;
    r.status = p.finish();
    r.out = p.out();
    r.err = p.err();
    std::string text = r.err;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    r.lastLine = text.substr(text.find_last_of('\n') + 1);
    return r;
}

std::string example(const char* relative) { return std::string(VELMOK_SOURCE_DIR) + "/" + relative; }

std::string copyExample(const ScratchFolder& scratch, const std::string& relative, const std::string& name) {
    fs::copy_file(fs::path(VELMOK_SOURCE_DIR) / relative, scratch / name, fs::copy_options::overwrite_existing);
    return (scratch / name).string();
}

}  // namespace

TEST(VelmokDyno, BadInputEndsWithAStatusAndOneClearLine) {
    ScratchFolder scratch("velmok_cli");
    std::string ls3;
    {
        std::ifstream in(example("data/engines/ls3_stock.json"));
        ls3.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string unknownKey = ls3;
    unknownKey.replace(unknownKey.find('{'), 1, "{\"geometry_typo\": {\"bore_mm\": 1},");
    // The turbo example copied away from its map: the relative map name resolves nowhere.
    const std::string orphanTurbo = copyExample(scratch, "data/examples/turbo_inline4_ecu.json", "turbo.json");
    const std::string ls3Path = example("data/engines/ls3_stock.json");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string lastLineHas;
    };
    const Case cases[] = {
        {{"/no/such/engine.json"}, 2, "[Config] Load failed: cannot open file"},
        {{scratch.write("bad.json", "{\"geometry\": {\"bore_mm\": 86,")}, 2, "[Config] Parse failed: invalid JSON"},
        {{scratch.write("unknown.json", unknownKey)}, 2, "geometry_typo"},
        {{"--test", "static", orphanTurbo}, 1, "compressor map"},
        {{"--start-rpm", "6000", "--end-rpm", "3000", ls3Path}, 2, "End RPM must be greater than Start RPM"},
        {{"--pressure-kpa", "0", ls3Path}, 2, "Pressure is outside reasonable range"},
        {{"--standard", "SAE J2000", ls3Path}, 2, "Unknown correction standard 'SAE J2000'"},
        {{"--test", "warp", ls3Path}, 2, "Usage: velmok-dyno"},
        {{"--start-rpm", "abc", ls3Path}, 2, "Usage: velmok-dyno"},
    };
    for (const auto& c : cases) {
        const Result r = runDyno(c.args);
        const std::string shown = c.args.back();
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        const bool named = r.lastLine.find(c.lastLineHas) != std::string::npos ||
                           (c.lastLineHas.rfind("Usage", 0) == 0 && r.err.find(c.lastLineHas) != std::string::npos);
        EXPECT_TRUE(named) << shown << "\nlast line: " << r.lastLine;
        EXPECT_TRUE(r.out.empty()) << shown << "\n" << r.out;
        if (c.status == 1) {
            // A failed run says so once, in its own words, and nothing else does.
            const auto first = r.err.find("Simulation failed: ");
            EXPECT_NE(first, std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Simulation failed: ", first + 1), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("[Worker Thread]"), std::string::npos) << r.err;
        }
    }
}

TEST(VelmokDyno, StaticRunPrintsPeaksAndExports) {
    ScratchFolder scratch("velmok_cli");
    const std::string csv = scratch.write("out.csv", "old");
    const std::string json = scratch.write("out.json", "old");
    const Result r =
        runDyno({"--test", "static", "--csv", csv, "--json", json, example("data/examples/honda_k20a.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Peak Power: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" N\xC2\xB7m @ "), std::string::npos) << r.out;
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("Time(s),RPM,", 0), 0u);
}

// The interrupt is sent once the program has shown it is running (its first
// progress line), so it lands mid-run however slowly the program started; the
// turbo engine's brake sweep takes seconds.
TEST(VelmokDyno, InterruptCancelsTheRunCleanly) {
    DynoProcess p({"--test", "brake", example("data/examples/turbo_inline4_ecu.json")});
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.waitForErrorLine("%] ")) << p.err();
    p.signal(SIGINT);
    EXPECT_EQ(p.finish(), 1) << p.err();
    EXPECT_NE(p.err().find("Simulation failed: Simulation cancelled by user"), std::string::npos) << p.err();
    EXPECT_TRUE(p.out().empty()) << p.out();
}
