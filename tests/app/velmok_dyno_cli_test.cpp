// The command-line program on bad input: every case ends quickly with status
// 1 or 2 and a last line that says what is wrong, never a crash or a hang.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dyno_process.hpp"
#include "core/engine/config/engine_config.hpp"
#include "dyno/configured_files.hpp"
#include "fixtures/scratch_folder.hpp"
#include "fixtures/program_output.hpp"
#include "fixtures/watchdog.hpp"
#include "utils/text/utf8.hpp"

namespace fs = std::filesystem;

namespace {

using velmok::testing::DynoProcess;
using velmok::testing::ScratchFolder;
using velmok::test::Watchdog;

struct Result {
    int status = -1;
    std::string out, err;
    std::string lastLine;  // of standard error
};

Result runDyno(const std::vector<std::string>& args, const std::string& standardOutput = {}) {
    DynoProcess p(args, standardOutput);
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

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    // A supercharger whose efficiency map cannot be built is refused at load
    // rather than passing off a naturally aspirated result.
    std::string badBlower;
    {
        std::ifstream in(example("data/examples/supercharged_inline4.json"));
        auto doc = nlohmann::json::parse(in);
        doc["forced_induction"]["supercharger"]["efficiency_map"] = {{"pressure_ratio", {2.0, 1.5}},
                                                                     {"efficiency", {0.6, 0.7}}};
        badBlower = scratch.write("blower.json", doc.dump());
    }
    // Values of the right kind that no engine can have: refused at load, not
    // run on another model, failed at run time or run as a success.
    auto k20Edited = [&](const char* name, const std::function<void(nlohmann::json&)>& edit) {
        std::ifstream in(example("data/examples/honda_k20a.json"));
        auto doc = nlohmann::json::parse(in);
        edit(doc);
        return scratch.write(name, doc.dump());
    };
    const std::string noHysteresis =
        k20Edited("hysteresis.json", [](nlohmann::json& j) { j["ecu"]["rev_limiter"]["hysteresis_rpm"] = 0; });
    const std::string airRich = k20Edited("afr.json", [](nlohmann::json& j) { j["fuel"]["stoichiometric_ratio"] = 1; });
    const std::string highOctane = k20Edited("aki.json", [](nlohmann::json& j) { j["fuel"]["octane_aki"] = 200; });
    const std::string sparkCycle =
        k20Edited("spark.json", [](nlohmann::json& j) { j["combustion"]["ignition_timing_btdc"] = 720; });

    // A member named twice: the configuration's compression ratio, the fuel file's octane.
    std::string k20 = readFile(example("data/examples/honda_k20a.json"));
    k20.replace(k20.find("\"compression_ratio\": 11.5,"), 26, "\"compression_ratio\": 11.5, \"compression_ratio\": 16.0,");
    const std::string twiceFuel =
        scratch.write("fuel.json", "{\"name\": \"E\", \"density_kg_per_L\": 0.78, \"stoichiometric_afr\": 9.8,\n"
                                   "\"lower_heating_value_MJ_per_kg\": 29.2, \"octane_aki\": 98,\n\"octane_aki\": 87}");
    std::string e85 = readFile(example("data/examples/e85_fuel_file_inline4.json"));
    e85.replace(e85.find("../fuels/e85_blend.json"), 23, "fuel.json");

    // A configuration that never ends, and one whose size is past the limit.
    const std::string endless = (scratch / "endless.json").string();
    fs::create_symlink("/dev/zero", endless);
    const std::string huge = scratch.write("huge.json", "{}");
    fs::resize_file(huge, 16u * 1024u * 1024u + 1u);
    const std::string limit = "[Config] Load failed: file is larger than the 16 MiB limit for files VELMOK reads";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string lastLineHas;
    };
    const Case cases[] = {
        {{"/no/such/engine.json"}, 2, "[Config] Load failed: cannot open file"},
        {{endless}, 2, limit + " | Path: " + endless + " (leads to /dev/zero)"},
        {{scratch.write("nul.json", readFile(example("data/examples/honda_k20a.json")) + std::string(1, '\0') +
                                        "{\"geometry\": {\"bore_mm\": 1}}")},
         2, "syntax error: a NUL byte, which JSON text never holds"},
        {{huge}, 2, limit + " | Path: " + huge},
        {{scratch.write("twice.json", k20)}, 2, "duplicate key \"geometry.compression_ratio\" (lines 13 and 13)"},
        {{scratch.write("e85.json", e85)}, 2,
         "fuel.properties_file: " + twiceFuel + " has a duplicate key \"octane_aki\" (lines 2 and 3)"},
        {{scratch.write("bad.json", "{\"geometry\": {\"bore_mm\": 86,")}, 2, "[Config] Parse failed: invalid JSON"},
        {{scratch.write("unknown.json", unknownKey)}, 2, "geometry_typo"},
        {{"--test", "static", orphanTurbo}, 2, "forced_induction.turbo.compressor_map: "},
        {{"--test", "static", badBlower}, 2,
         "forced_induction.supercharger.efficiency_map.pressure_ratio[1] must be above the point before it, 2 (got 1.5)"},
        {{"--test", "static", noHysteresis}, 2, "ecu.rev_limiter.hysteresis_rpm must be above 0 rpm (got 0 rpm)"},
        {{"--test", "static", airRich}, 2,
         "fuel.lower_heating_value_J_per_kg and fuel.stoichiometric_ratio: 4.35e+07 J/kg over 1 releases 43.50 MJ"},
        {{"--test", "static", highOctane}, 2, "fuel.octane_aki must be at least 0 and at most 140 (got 200)"},
        {{"--test", "static", sparkCycle}, 2, "combustion.ignition_timing_btdc must be at least -30 crank degrees"},
        {{"--start-rpm", "6000", "--end-rpm", "3000", ls3Path}, 2, "End RPM must be greater than Start RPM"},
        {{"--pressure-kpa", "0", ls3Path}, 2, "Pressure is outside reasonable range"},
        {{"--standard", "SAE J2000", ls3Path}, 2, "Unknown correction standard 'SAE J2000'"},
        {{"--test", "warp", ls3Path}, 2, "Usage: velmok-dyno"},
        {{"--start-rpm", "abc", ls3Path}, 2, "Usage: velmok-dyno"},
    };
    for (const auto& c : cases) {
        // A limit that failed would read the endless device on and on.
        std::optional<Watchdog> guard;
        if (c.args.front() == endless) guard.emplace(std::chrono::seconds(60), "reading a link to /dev/zero");
        const Result r = runDyno(c.args);
        guard.reset();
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
            // A refused run never claims to have run without its boost.
            EXPECT_EQ(r.err.find("naturally aspirated"), std::string::npos) << r.err;
            if (c.lastLineHas.find("Forced induction") != std::string::npos) {
                EXPECT_NE(r.lastLine.find(" - the run stopped because the boost hardware could not be set up"),
                          std::string::npos)
                    << r.lastLine;
            }
        }
    }
}

// A configuration handed over as a pipe (`velmok-dyno <(cat engine.json)`)
// runs as the file itself does.
TEST(VelmokDyno, AConfigurationFromAPipeRuns) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = readFile(example("data/examples/honda_k20a.json"));
    ASSERT_LT(text.size(), 65536u) << "fits the pipe without a writer waiting";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    const Result piped = runDyno({"--test", "static", "/dev/fd/" + std::to_string(fds[0])});
    ::close(fds[0]);
    const Result file = runDyno({"--test", "static", example("data/examples/honda_k20a.json")});
    // All but the line with the test's date and time.
    const auto undated = [](std::string text) {
        const auto at = text.find("\nTest: ");
        if (at != std::string::npos) text.erase(at, text.find('\n', at + 1) - at);
        return text;
    };
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("Peak Power: "), std::string::npos) << piped.out;
    EXPECT_EQ(undated(piped.out), undated(file.out));
}

TEST(VelmokDyno, StaticRunPrintsPeaksAndExports) {
    ScratchFolder scratch("velmok_cli");
    const std::string csv = scratch.write("out.csv", "old");
    const std::string json = scratch.write("out.json", "old");
    const Result r =
        runDyno({"--test", "static", "--csv", csv, "--json", json, example("data/examples/honda_k20a.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Peak Power: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" N\xC2\xB7m ("), std::string::npos) << r.out;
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

namespace {

// The example configuration with its environment section replaced.
std::string withEnvironment(const ScratchFolder& scratch, const nlohmann::json& environment) {
    auto doc = nlohmann::json::parse(readFile(example("data/examples/honda_k20a.json")));
    doc["environment"] = environment;
    return scratch.write("engine.json", doc.dump(4));
}

}  // namespace

// A fuel file or compressor map the run cannot use, and turbocharger figures
// the model cannot compute, are configuration errors: status 2 before the run
// starts, one line naming the key, the file or value and what is wrong, and no
// word of a run going on with other models.
TEST(VelmokDyno, BadFilesAndTurbochargerFiguresAreConfigurationErrors) {
    ScratchFolder scratch("velmok_cli_files");
    fs::create_directory(scratch / "folder");
    const auto fuelFile = nlohmann::json::parse(readFile(example("data/fuels/e85_blend.json")));
    auto withoutAfr = fuelFile;
    withoutAfr.erase("stoichiometric_afr");
    const std::string noAfr = scratch.write("no_afr.json", withoutAfr.dump());
    const std::string notJson = scratch.write("fuel.txt", "E85, 0.781 kg/L\n");
    const std::string badCell = scratch.write("cell.csv", "speed,flow,pr,eff\n60000,0.05,1.4,0.68\n60000,x,1.3,0.7\n");
    const std::string oneRow = scratch.write("row.csv", "60000,0.05,1.4,0.68\n");
    const std::string oneLine = scratch.write("line.csv", "60000,0.05,1.4,0.68\n60000,0.08,1.3,0.7\n");
    const std::string badEfficiency = scratch.write(
        "eff.csv", "60000,0.05,1.4,0.68\n60000,0.08,1.3,0.7\n90000,0.07,1.9,2.0\n90000,0.1,1.7,0.72\n");
    const std::string folder = fs::absolute(scratch / "folder").lexically_normal().string();
    const std::string missing = fs::absolute(scratch / "missing.file").lexically_normal().string();
    // Files whose size is past the limit, refused from it unread.
    const std::string hugeFuel = scratch.write("huge_fuel.json", "{}");
    fs::resize_file(hugeFuel, 16u * 1024u * 1024u + 1u);
    const std::string hugeMap = scratch.write("huge_map.csv", "60000,0.05,1.4,0.68\n");
    fs::resize_file(hugeMap, 16u * 1024u * 1024u + 1u);
    const std::string tooLarge = " is larger than the 16 MiB limit for files VELMOK reads";

    struct Case {
        const char* example;
        std::vector<const char*> key;  // where the edit goes
        nlohmann::json value;
        std::string lastLine;
        bool withoutMap = false;  // the turbo engine's compressor map taken away
    };
    const char* const kE85 = "data/examples/e85_fuel_file_inline4.json";
    const char* const kTurbo = "data/examples/turbo_inline4_ecu.json";
    const std::vector<const char*> fuel{"fuel", "properties_file"};
    const std::vector<const char*> map{"forced_induction", "turbo", "compressor_map"};
    const std::string need = "; a map used for a run needs at least two speed lines of at least two points each";
    const Case cases[] = {
        {kE85, fuel, "folder", "fuel.properties_file: " + folder + " is a folder"},
        {kE85, fuel, missing, "fuel.properties_file: " + missing + " does not exist"},
        {kE85, fuel, notJson, "fuel.properties_file: " + notJson + " is not JSON: [json.exception.parse_error"},
        {kE85, fuel, noAfr, "fuel.properties_file: " + noAfr + " lacks \"stoichiometric_afr\""},
        {kE85, fuel, hugeFuel, "fuel.properties_file: " + hugeFuel + tooLarge},
        {kTurbo, map, hugeMap, "forced_induction.turbo.compressor_map: " + hugeMap + tooLarge},
        {kTurbo, map, "folder", "forced_induction.turbo.compressor_map: " + folder + " is a folder"},
        {kTurbo, map, missing, "forced_induction.turbo.compressor_map: " + missing + " does not exist"},
        {kTurbo, map, badCell,
         "forced_induction.turbo.compressor_map: " + badCell +
             " is not a compressor map: line 3: cell 2 ('x') is not a finite number"},
        {kTurbo, map, oneRow, "forced_induction.turbo.compressor_map: " + oneRow + " holds one data row" + need},
        {kTurbo, map, oneLine,
         "forced_induction.turbo.compressor_map: " + oneLine + " holds one speed line (speed 60000)" + need},
        {kTurbo, {"forced_induction", "turbo", "nominal_speed_rpm"}, 0,
         "forced_induction.turbo.nominal_speed_rpm must be above 0 (got 0)"},
        {kTurbo, {"forced_induction", "turbo", "turbine_trim"}, 0,
         "forced_induction.turbo.turbine_trim must be above 0 (got 0)"},
        {kTurbo, {"forced_induction", "turbo", "wastegate_area_mm2"}, -50,
         "forced_induction.turbo.wastegate_area_mm2 must be at least 0 (got -50)"},
        {kTurbo, {"forced_induction", "turbo", "num_turbos"}, 0, "forced_induction.turbo.num_turbos must be at least 1 (got 0)"},
        {kTurbo, map, badEfficiency,
         "forced_induction.turbo.compressor_map: " + badEfficiency +
             " is not a compressor map: line 3: cell 4 ('2.0'): the efficiency must be above 0 and at most 1"},
        {kTurbo, {"forced_induction", "intercooler", "pressure_drop_coeff"}, -5,
         "forced_induction.intercooler.pressure_drop_coeff must be at least 0 and at most 1e+06 (got -5)"},
        {kTurbo, {"forced_induction", "turbo", "nominal_speed_rpm"}, 400000,
         "forced_induction.turbo.nominal_speed_rpm must be at most forced_induction.turbo.max_speed_rpm, "
         "190000 (got 400000)", true},
        {kTurbo, {"forced_induction", "turbo", "num_turbos"}, 1000000,
         "forced_induction.turbo.num_turbos must be at most the number of cylinders, 4 (got 1000000)"},
        {kTurbo, {"forced_induction", "turbo", "turbine_wheel_diameter_mm"}, 1e6,
         "forced_induction.turbo.turbine_wheel_diameter_mm must be at least 20 and at most 200 (got 1e+06)"},
        {kTurbo, {"forced_induction", "turbo", "a_r_ratio"}, 1e9,
         "forced_induction.turbo.a_r_ratio must be at least 0.2 and at most 2 (got 1e+09)"},
    };
    for (const auto& c : cases) {
        auto doc = nlohmann::json::parse(readFile(example(c.example)));
        nlohmann::json* at = &doc;
        for (const char* k : c.key) at = &(*at)[k];
        *at = c.value;
        // Beside the scratch files, so relative names resolve there; the
        // example's own relative map path would not.
        if (std::string(c.example) == kTurbo && c.key != map) {
            doc["forced_induction"]["turbo"]["compressor_map"] = example("data/maps/small_turbo_compressor.csv");
        }
        if (c.withoutMap) doc["forced_induction"]["turbo"].erase("compressor_map");
        const std::string config = scratch.write("engine.json", doc.dump(4));
        const Result r = runDyno({"--test", "static", config});
        EXPECT_EQ(r.status, 2) << c.lastLine << "\n" << r.err;
        EXPECT_EQ(r.lastLine.substr(0, c.lastLine.size()), c.lastLine) << r.err;
        EXPECT_EQ(r.err.find("using empirical models"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("%] "), std::string::npos) << "the run started: " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// Turbocharger figures inside their ranges that still build no boost anywhere
// (a turbine far too large for the exhaust, a compressor rated for almost no
// pressure rise) run, and say so in the summary and both exports; the shipped
// turbo engine, which boosts, does not.
TEST(VelmokDyno, TurbochargerThatBuildsNoBoostCarriesAWarningOfItsOwn) {
    ScratchFolder scratch("velmok_cli_unboosted");
    const std::string lead = "Turbocharger builds no boost at any point of the run, from ";
    struct Case {
        const char* label;
        nlohmann::json turbo;  // merged into forced_induction.turbo; null: the map removed
        bool warned;
    };
    const Case cases[] = {
        {"largest turbines, one per cylinder", {{"num_turbos", 4}, {"a_r_ratio", 2.0}, {"turbine_wheel_diameter_mm", 200}},
         true},
        {"a compressor rated for a ratio of 1.0005 (no map)", {{"max_pressure_ratio", 1.0005}}, true},
        {"the shipped turbo engine", nlohmann::json::object(), false},
    };
    for (const Case& c : cases) {
        auto doc = nlohmann::json::parse(readFile(example("data/examples/turbo_inline4_ecu.json")));
        auto& turbo = doc["forced_induction"]["turbo"];
        turbo["compressor_map"] = example("data/maps/small_turbo_compressor.csv");
        if (c.turbo.contains("max_pressure_ratio")) turbo.erase("compressor_map");
        turbo.update(c.turbo);
        const std::string config = scratch.write("engine.json", doc.dump(4));
        const std::string csv = (scratch / "out.csv").string();
        const std::string json = (scratch / "out.json").string();
        const Result r = runDyno({"--test", "static", "--csv", csv, "--json", json, config});
        ASSERT_EQ(r.status, 0) << c.label << "\n" << r.err;
        const std::size_t at = r.out.find("Warning: " + lead);
        EXPECT_EQ(at != std::string::npos, c.warned) << c.label << "\n" << r.out;
        if (at == std::string::npos) continue;
        const std::string line = r.out.substr(at + 9, r.out.find('\n', at) - at - 9);
        EXPECT_EQ(line.substr(line.find(" rpm: ")),
                  " rpm: the engine runs unboosted, against the back pressure of its turbine") << line;
        EXPECT_NE(readFile(csv).find("# " + line), std::string::npos) << c.label;
        EXPECT_NE(readFile(json).find("\"" + line + "\""), std::string::npos) << c.label;
    }
}

// An export that would land on the configuration or on the other export is
// refused before the run, and every file is left as it was.
TEST(VelmokDyno, ExportsThatWouldDestroyAFileAreRefused) {
    ScratchFolder scratch("velmok_cli");
    const std::string config = scratch.write("cfg.json", readFile(example("data/examples/honda_k20a.json")));
    const std::string original = readFile(config);
    fs::create_hard_link(config, scratch / "link.json");
    const std::string other = (scratch / "x.out").string();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--json", config, config}, "is the configuration file"},
        {{"--csv", (scratch.path() / "." / "cfg.json").string(), config}, "is the configuration file"},
        {{"--json", (scratch / "link.json").string(), config}, "is the configuration file"},
        {{"--csv", other, "--json", other, config}, "are the same file"},
        {{"--csv", "-", "--json", "-", config}, "cannot both go to standard output"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--test", "static"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = runDyno(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.lastLine.find(c.message), std::string::npos) << r.lastLine;
        EXPECT_EQ(r.lastLine.rfind("Refused: ", 0), 0u) << r.lastLine;
        EXPECT_EQ(readFile(config), original);
        EXPECT_FALSE(fs::exists(other));
        EXPECT_EQ(r.err.find("%] "), std::string::npos) << "the run started: " << r.err;
    }
}

// Export paths are judged before the run by where their links finally lead:
// two names of one file not made yet, an empty name and a folder that is
// missing or no folder are refused with status 2 and nothing written; a device
// is still written into. A summary that cannot be written is a failure too.
TEST(VelmokDyno, ExportPathsAreCheckedBeforeTheRun) {
    ScratchFolder scratch("velmok_cli_paths");
    const std::string k20 = example("data/examples/honda_k20a.json");
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(const fs::path&)> make;  // makes the files, returns the options
        int status;
        std::string line;  // the last line of standard error starts so; for a usage error, the first
        std::set<std::string> left;
        std::string standardOutput;
    };
    const auto link = [](const fs::path& dir, const char* to, const char* name) { fs::create_symlink(to, dir / name); };
    const auto at = [](const fs::path& dir, const char* name) { return (dir / name).string(); };
    const Case cases[] = {
        {"a link to the other export, not made yet",
         [&](const fs::path& d) {
             link(d, "same2.out", "lnk");
             return std::vector<std::string>{"--csv", at(d, "same2.out"), "--json", at(d, "lnk")};
         },
         2, "Refused: --csv ", {"lnk"}, ""},
        {"a chain of links to it",
         [&](const fs::path& d) {
             link(d, "l2", "l1");
             link(d, "same.out", "l2");
             return std::vector<std::string>{"--csv", at(d, "l1"), "--json", at(d, "same.out")};
         },
         2, "Refused: --csv ", {"l1", "l2"}, ""},
        {"empty csv name", [](const fs::path&) { return std::vector<std::string>{"--csv", ""}; }, 2,
         "Empty file name for --csv (- is standard output)", {}, ""},
        {"empty json name", [](const fs::path&) { return std::vector<std::string>{"--json", ""}; }, 2,
         "Empty file name for --json (- is standard output)", {}, ""},
        {"an option where the name should be",
         [](const fs::path&) { return std::vector<std::string>{"--csv", "--json"}; }, 2,
         "Missing value for --csv: '--json' is an option, not a file name", {}, ""},
        {"a missing folder", [&](const fs::path& d) { return std::vector<std::string>{"--csv", at(d, "no/out.csv")}; },
         2, "Refused: --csv {d}/no/out.csv cannot be written: the folder {d}/no does not exist", {}, ""},
        {"a file for a folder",
         [&](const fs::path& d) {
             std::ofstream(d / "plain") << "x";
             return std::vector<std::string>{"--json", at(d, "plain/out.json")};
         },
         2, "Refused: --json {d}/plain/out.json cannot be written: the folder {d}/plain is not a folder", {"plain"}, ""},
        {"a link into a missing folder",
         [&](const fs::path& d) {
             link(d, "gone/x.csv", "far.csv");
             return std::vector<std::string>{"--csv", at(d, "far.csv")};
         },
         2, "Refused: --csv {d}/far.csv cannot be written: the folder {d}/gone does not exist", {"far.csv"}, ""},
        {"a start above the redline", [](const fs::path&) { return std::vector<std::string>{"--start-rpm", "9000"}; },
         2, "Start RPM 9000 is at or above the engine's redline of 8400 RPM, which ends the default band", {}, ""},
        {"a device", [](const fs::path&) { return std::vector<std::string>{"--csv", "/dev/null"}; }, 0,
         "/dev/null", {}, ""},
        {"the summary on a full device", [](const fs::path&) { return std::vector<std::string>{}; }, 1,
         "Could not write the summary to standard output", {}, "/dev/full"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path dir = scratch / std::to_string(n++);
        fs::create_directory(dir);
        std::vector<std::string> args{"--test", "static"};
        const auto options = c.make(dir);
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(k20);
        const Result r = runDyno(args, c.standardOutput);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        std::string line = c.line;
        for (std::size_t d; (d = line.find("{d}")) != std::string::npos;) line.replace(d, 3, dir.string());
        const bool usage = c.line.rfind("Empty", 0) == 0 || c.line.rfind("Missing", 0) == 0;
        const std::string shown = usage ? r.err.substr(0, r.err.find('\n')) : r.lastLine;
        EXPECT_EQ(shown.substr(0, line.size()), line) << c.what << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.err.find("%] "), std::string::npos) << c.what << ": the run started";
        }
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
        EXPECT_EQ(left, c.left) << c.what;
    }
}

// A path that is the program's own standard output (here a pipe, reached
// through the process's link to it) is written as "-" would be: the export
// on standard output, the summary on standard error.
TEST(VelmokDyno, AnExportToItsOwnStandardOutputGoesThere) {
    const std::string config = example("data/examples/honda_k20a.json");
    const Result r = runDyno({"--test", "static", "--csv", "/proc/self/fd/1", config});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Time(s),RPM,", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Peak Power: "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Peak Power: "), std::string::npos) << r.err;

    const Result both = runDyno({"--test", "static", "--csv", "/proc/self/fd/1", "--json", "-", config});
    EXPECT_EQ(both.status, 2) << both.err;
    EXPECT_NE(both.lastLine.find("cannot both go to standard output"), std::string::npos) << both.lastLine;
}

// With no air options the configuration's environment section is the air:
// the pressure from the altitude through the standard atmosphere. A test cell
// at 1,500 m gives a correction factor above 1.15, a warning that is printed
// and kept in the export instead of refusing the run.
TEST(VelmokDyno, AltitudeRunTakesTheConfigurationsAirAndWarns) {
    ScratchFolder scratch("velmok_cli");
    const std::string config = withEnvironment(
        scratch, {{"altitude_m", 1500.0}, {"ambient_temperature_K", 293.15}, {"relative_humidity", 0.3},
                  {"correction_standard", "DIN"}});
    const Result r = runDyno({"--test", "static", "--standard", "SAE", "--json", "-", config});
    ASSERT_EQ(r.status, 0) << r.err;

    // Barometric formula of the standard atmosphere, written out here:
    // p = p0 (1 - L h / T0)^(g M / (R L)).
    const double g = 9.80665, M = 0.0289644, R = 8.3144598, L = 0.0065;
    const double expectedKPa = 101.325 * std::pow(1.0 - L * 1500.0 / 288.15, g * M / (R * L));
    const auto doc = nlohmann::json::parse(r.out);
    const auto& air = doc["environmentalConditions"];
    EXPECT_NEAR(air["pressure_kPa"].get<double>(), expectedKPa, 0.01);
    EXPECT_NEAR(air["temperature_C"].get<double>(), 20.0, 1e-3);
    EXPECT_NEAR(air["relativeHumidity"].get<double>(), 0.3, 1e-6);
    EXPECT_EQ(air["correctionStandard"], "SAE J1349");  // the option wins over the file's "DIN"
    EXPECT_GT(air["correctionFactor"].get<double>(), 1.15);

    bool warned = false;
    for (const auto& w : doc["warnings"]) warned = warned || w.get<std::string>().rfind("SAE correction factor (", 0) == 0;
    EXPECT_TRUE(warned) << doc["warnings"].dump();
    EXPECT_NE(r.err.find("Warning: SAE correction factor ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(standard atmosphere at environment.altitude_m 1500 m)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("20.0 \xC2\xB0" "C (environment.ambient_temperature_K)"), std::string::npos) << r.err;

    // The run's metadata name the engine and when it ran, in ISO 8601.
    EXPECT_EQ(doc["metadata"]["engineDescription"], "Honda K20A (Type R)");
    const std::string date = doc["metadata"]["testDate"], time = doc["metadata"]["testTime"];
    EXPECT_TRUE(date.size() == 10 && date[4] == '-' && date[7] == '-') << date;
    EXPECT_TRUE(time.size() == 14 && time[2] == ':' && time[5] == ':' && (time[8] == '+' || time[8] == '-')) << time;
}

// The summary shows raw and corrected peaks in both unit systems with the
// standard's name and factor; the figures agree with the exported ones.
TEST(VelmokDyno, SummaryShowsRawAndCorrectedPeaksInBothUnits) {
    ScratchFolder scratch("velmok_cli");
    const std::string json = (scratch / "run.json").string();
    const Result r = runDyno({"--test", "static", "--standard", "DIN 70020", "--pressure-kpa", "95", "--json", json,
                              example("data/examples/honda_k20a.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(readFile(json));
    const auto& peaks = doc["peakMetrics"];
    auto line = [&](const std::string& label) {
        const auto at = r.out.find(label);
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    char expected[160];
    const double w = peaks["peakCorrectedPower_W"].get<double>();
    std::snprintf(expected, sizeof expected, "Corrected Peak Power: %.1f kW (%.1f hp) @ %.0f RPM", w / 1000.0,
                  w / 745.69987, peaks["peakCorrectedPowerRPM"].get<double>());
    EXPECT_EQ(line("Corrected Peak Power: "), expected) << r.out;
    const double nm = peaks["peakTorque_Nm"].get<double>();
    std::snprintf(expected, sizeof expected, "Peak Torque: %.1f N\xC2\xB7m (%.1f lb-ft) @ %.0f RPM", nm, nm / 1.3558179,
                  peaks["peakTorqueRPM"].get<double>());
    EXPECT_EQ(line("Peak Torque: "), expected) << r.out;
    std::snprintf(expected, sizeof expected, "Correction: DIN 70020, factor %.4f",
                  doc["environmentalConditions"]["correctionFactor"].get<double>());
    EXPECT_EQ(line("Correction: "), expected) << r.out;
    EXPECT_NE(line("Air: ").find("95.00 kPa (--pressure-kpa)"), std::string::npos) << r.out;
    EXPECT_NE(line("Engine: "), "");
}

// A pull or a static calculation asked to end above the redline stops there
// and says where; neither reports power from beyond it.
TEST(VelmokDyno, RunsPastTheRedlineSayTheLimiterEndedThem) {
    for (const char* test : {"pull", "static"}) {
        // The K20A's redline is 8400 rpm; a short band near it keeps the run brief.
        const Result r = runDyno({"--test", test, "--start-rpm", "7600", "--end-rpm", "9500",
                                  example("data/examples/honda_k20a.json")});
        ASSERT_EQ(r.status, 0) << test << "\n" << r.err;
        // The last sample lies within a sample step of the redline.
        const std::string lead = "Warning: Rev limiter: the test ended at ";
        const std::size_t at = r.out.find(lead);
        ASSERT_NE(at, std::string::npos) << test << "\n" << r.out;
        const double endedAt = std::stod(r.out.substr(at + lead.size()));
        EXPECT_LT(std::abs(endedAt - 8400.0), 100.0) << r.out;
        EXPECT_NE(r.out.find("at the engine's redline of 8400 rpm, below the requested end speed of 9500 rpm"),
                  std::string::npos)
            << r.out;
        // The static steps land on the redline itself and on nothing beyond.
        if (std::string(test) != "static") continue;
        EXPECT_EQ(endedAt, 8400.0) << r.out;
        const std::string peak = "Peak Power: ";
        const std::size_t line = r.out.find(peak);
        ASSERT_NE(line, std::string::npos) << r.out;
        const std::size_t atRpm = r.out.find(" @ ", line);
        ASSERT_NE(atRpm, std::string::npos) << r.out;
        EXPECT_LE(std::stod(r.out.substr(atRpm + 3)), 8400.0) << r.out;
    }
}

// Two runs that could only report nothing: air with too little dry air to
// breathe is a configuration error refused before any run, and a run in which
// no point shows positive torque (here the K20A with its fuel cut moved below
// the band) fails in every test instead of printing a 0.0 kW result.
TEST(VelmokDyno, RunsThatCouldMakeNothingAreRefusedOrFail) {
    ScratchFolder scratch("velmok_cli");
    std::string cutEngine;
    {
        std::ifstream in(example("data/examples/honda_k20a.json"));
        auto doc = nlohmann::json::parse(in);
        doc["ecu"]["rev_limiter"]["hard_cut_rpm"] = 2000;
        cutEngine = scratch.write("cut.json", doc.dump());
    }
    const std::vector<std::string> thinAir = {"--humidity", "100", "--temperature-c", "80", "--pressure-kpa", "50",
                                              example("data/examples/exhaust_tuned_inline4.json")};
    const std::vector<std::string> cutBand = {"--start-rpm", "3000", "--end-rpm", "3500", cutEngine};
    struct Case {
        const char* test;
        const std::vector<std::string>* rest;
        int status;
        std::string lastLineStart;
    };
    const std::string air = "Ambient air is invalid: dry-air pressure ";
    const std::string nothing = "Simulation failed: No point of this run shows positive torque";
    const Case cases[] = {
        {"brake", &thinAir, 2, air},
        {"pull", &thinAir, 2, air},
        {"static", &thinAir, 2, air},
        {"brake", &cutBand, 1, "Simulation failed: BrakeDyno: sweep stopped at "},
        {"static", &cutBand, 1, nothing},
        {"pull", &cutBand, 1, "Simulation failed: InertiaDyno: pull stopped at "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--test", c.test};
        args.insert(args.end(), c.rest->begin(), c.rest->end());
        const Result r = runDyno(args);
        const std::string shown = std::string(c.test) + " " + c.rest->back();
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        EXPECT_EQ(r.lastLine.rfind(c.lastLineStart, 0), 0u) << shown << "\nlast line: " << r.lastLine;
        if (c.status == 2) {
            // 0.2 kg/m³ of dry air at 80 °C: 0.2 × 287.058 × 353.15 Pa.
            EXPECT_NE(r.lastLine.find("minimum of 20274.9 Pa"), std::string::npos) << r.lastLine;
        }
        EXPECT_TRUE(r.out.empty()) << shown << "\n" << r.out;
    }
}

// The examples that name files of their own, saved into a home folder of
// their own as the window saves them, open again and run to the same peaks.
TEST(VelmokDyno, ExamplesSavedInAnotherFolderRunToTheSamePeaks) {
    ScratchFolder home("velmok_saved_home");
    for (const char* relative : {"data/examples/turbo_inline4_ecu.json", "data/examples/e85_fuel_file_inline4.json"}) {
        auto engine = velmok::core::engine::loadEngineConfigFile(example(relative));
        velmok::dyno::rebaseConfiguredFiles(engine, home.path());
        const std::string copy = (home / fs::path(relative).filename().string()).string();
        engine.saveToFile(copy);
        std::vector<std::string> args{"--test", "static", "--json", "-", example(relative)};
        const Result original = runDyno(args);
        args.back() = copy;
        const Result saved = runDyno(args);
        ASSERT_EQ(original.status, 0) << original.err;
        ASSERT_EQ(saved.status, 0) << relative << "\n" << saved.err;
        EXPECT_EQ(nlohmann::json::parse(saved.out)["peakMetrics"], nlohmann::json::parse(original.out)["peakMetrics"])
            << relative;
    }
}

// Edits through the loader and a static run: a loss below zero, or a figure the
// run could not use, ends with status 2 and the key as the last line before any
// point is run; values at the documented ends, and an engine left to the
// program's own plenum, run on the full breathing model without a failure.
TEST(VelmokDyno, EditsAtTheBoundsRunOrAreRefusedByTheLoader) {
    ScratchFolder scratch("velmok_cli_bounds");
    struct Case {
        const char* example;
        const char* edits;  // dotted keys and their values
        std::vector<std::string> options;
        int status;
        std::string lastLineStart;  // empty: the run must not fail nor fall back
    };
    const char* const kK20 = "data/examples/honda_k20a.json";
    const char* const kDiesel = "data/examples/na_diesel_inline4.json";
    // Eight cylinders of 135 x 150 mm: 17.2 L, where 1.5 times the displacement passes 20 L.
    const char* const kBigDiesel = R"({"geometry.cylinders": 8, "geometry.bore_mm": 135, "geometry.stroke_mm": 150,
        "geometry.connecting_rod_length_mm": 250, "geometry.firing_order": [1, 5, 4, 8, 6, 3, 7, 2],
        "geometry.displacement_L": 17.177, "operating_limits.redline_rpm": 2500})";
    const Case cases[] = {
        {kK20, R"({"mechanical.accessories": {"enabled": true, "cooling_fan": {"type": "mechanical", "coefficient": -1}}})",
         {}, 2, "mechanical.accessories.cooling_fan.coefficient must be at least 0 (got -1)"},
        {kK20, R"({"mechanical.detailed_friction.oil_system": {"enabled": true, "windage_coeff": -1}})", {}, 2,
         "mechanical.detailed_friction.oil_system.windage_coeff must be at least 0 (got -1)"},
        {kK20, R"({"mechanical.fmep_coefficient": -1})", {}, 2, "mechanical.fmep_coefficient must be above 0 (got -1)"},
        {kK20, R"({"mechanical.detailed_friction": {"enabled": true,
                   "oil": {"A_v": 3.41e-5, "B_v": 1157, "C_v": 362}}})", {}, 2,
         "mechanical.detailed_friction.oil.C_v must be at least 0 K and below 332.64 K"},
        {kK20, R"({"mechanical.detailed_friction.oil_system": {"enabled": true, "pump": {"mechanical_efficiency": 0}}})",
         {}, 2, "mechanical.detailed_friction.oil_system.pump.mechanical_efficiency must be above 0"},
        {kK20, R"({"cylinder_exhaust_variation": [0.84, 1, 1, 1]})", {}, 2, "cylinder_exhaust_variation[0] must be"},
        {kK20, R"({"cranktrain_dynamics": {"enabled": true, "total_rotating_inertia_kgm2": 2.5}})", {}, 2,
         "cranktrain_dynamics.total_rotating_inertia_kgm2 must be"},
        {kK20, R"({"geometry.layout": "inline", "cylinder_balance": {"manufacturing_tolerance": 1e9}})", {}, 2,
         "cylinder_balance.manufacturing_tolerance must be"},
        {kK20, R"({"valvetrain.head_flow": {"test_pressure_inH2O": 0}})", {}, 2,
         "valvetrain.head_flow.test_pressure_inH2O must be above 0"},
        {kK20, R"({"valvetrain.head_flow": {"intake": [[1, 0], [2, 0], [4, 0], [6, 0], [8, 0], [10, 0]]}})", {}, 2,
         "valvetrain.head_flow.intake[0] must flow above 0 cfm at an open valve"},
        {kK20, R"({"environment.ambient_temperature_K": 223.15})", {}, 0, ""},
        {kK20, R"({"environment.ambient_temperature_K": 353.15})", {}, 0, ""},
        {kK20, "{}", {"--temperature-c", "-50"}, 0, ""},
        {kK20, "{}", {"--temperature-c", "80"}, 0, ""},
        {kK20, R"({"intake.runner_diameter_mm": 10})", {}, 0, ""},
        {kDiesel, R"({"intake.runner_diameter_mm": 10})", {}, 0, ""},
        {kDiesel, kBigDiesel, {}, 0, ""},
    };
    for (const Case& c : cases) {
        auto doc = nlohmann::json::parse(readFile(example(c.example)));
        const auto edits = nlohmann::json::parse(c.edits);
        for (auto it = edits.begin(); it != edits.end(); ++it) {
            nlohmann::json* node = &doc;
            std::string path = it.key();
            for (auto dot = path.find('.'); dot != std::string::npos; dot = path.find('.')) {
                node = &(*node)[path.substr(0, dot)];
                path.erase(0, dot + 1);
            }
            (*node)[path] = it.value();
        }
        std::vector<std::string> args = {"--test", "static"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(scratch.write("engine.json", doc.dump()));
        const Result r = runDyno(args);
        const std::string shown = std::string(c.example) + " " + c.edits;
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.lastLine.rfind(c.lastLineStart, 0), 0u) << shown << "\nlast line: " << r.lastLine;
        } else {
            EXPECT_EQ(r.err.find("using empirical models"), std::string::npos) << shown << "\n" << r.err;
            EXPECT_EQ(r.err.find("Simulation failed"), std::string::npos) << shown << "\n" << r.err;
        }
    }
}

namespace {

// A copy of an example in the scratch folder whose file key names `name`
// there (the compressor map, or the fuel file), with that file copied beside it.
std::string withOwnFile(const ScratchFolder& scratch, const char* relative, const std::vector<const char*>& key,
                        const char* source, const char* name) {
    copyExample(scratch, source, name);
    auto doc = nlohmann::json::parse(readFile(example(relative)));
    nlohmann::json* at = &doc;
    for (const char* k : key) at = &(*at)[k];
    *at = name;
    return scratch.write(std::string("cfg_") + name + ".json", doc.dump(4));
}


}  // namespace

// The compressor map and the fuel file are read by the run as the
// configuration is: an export onto one, under any of its names, is refused
// before the run and the file kept.
TEST(VelmokDyno, AnExportOntoAFileTheRunReadsIsRefused) {
    ScratchFolder scratch("velmok_cli_read");
    const std::string turbo = withOwnFile(scratch, "data/examples/turbo_inline4_ecu.json",
                                          {"forced_induction", "turbo", "compressor_map"},
                                          "data/maps/small_turbo_compressor.csv", "map.csv");
    const std::string e85 = withOwnFile(scratch, "data/examples/e85_fuel_file_inline4.json",
                                        {"fuel", "properties_file"}, "data/fuels/e85_blend.json", "fuel.json");
    fs::create_hard_link(scratch / "map.csv", scratch / "hard.csv");
    fs::create_symlink(scratch / "fuel.json", scratch / "soft.json");
    fs::create_directory(scratch / "sub");
    const std::string map = (scratch / "map.csv").string();
    const std::string fuel = (scratch / "fuel.json").string();
    const std::string mapText = readFile(map), fuelText = readFile(fuel);
    const std::string mapKey = "is the file forced_induction.turbo.compressor_map names";
    const std::string fuelKey = "is the file fuel.properties_file names";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--csv", map, turbo}, mapKey},
        {{"--json", (scratch / "hard.csv").string(), turbo}, mapKey},
        {{"--json", (scratch / "sub" / ".." / "map.csv").string(), turbo}, mapKey},
        {{"--json", fuel, e85}, fuelKey},
        {{"--csv", (scratch / "soft.json").string(), e85}, fuelKey},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--test", "static"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = runDyno(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.lastLine.rfind("Refused: --", 0), 0u) << r.lastLine;
        EXPECT_NE(r.lastLine.find(c.message), std::string::npos) << r.lastLine;
        EXPECT_EQ(r.err.find("%] "), std::string::npos) << "the run started: " << r.err;
        EXPECT_EQ(readFile(map), mapText);
        EXPECT_EQ(readFile(fuel), fuelText);
    }
}

// An export onto a file the user may only read, or into a folder the user
// may not write in, is refused before the run, and the file kept; a fuel
// file or map the user may not read says why. Root writes and reads any
// file, so the program runs as an ordinary user.
TEST(VelmokDyno, FilesTheUserMayNotWriteOrReadAreRefusedWithTheReason) {
    ScratchFolder scratch("velmok_cli_perm");
    fs::permissions(scratch.path(), fs::perms::all);
    const std::string k20 = copyExample(scratch, "data/examples/honda_k20a.json", "k20.json");
    const std::string readOnly = scratch.write("ro.csv", "kept\n");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(scratch / "locked");
    // A file the user may write, in a folder the user may not: replacing it
    // needs the folder.
    std::ofstream(scratch / "locked" / "mine.csv") << "mine\n";
    fs::permissions(scratch / "locked" / "mine.csv", fs::perms::all);
    fs::permissions(scratch / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    const std::string turbo = withOwnFile(scratch, "data/examples/turbo_inline4_ecu.json",
                                          {"forced_induction", "turbo", "compressor_map"},
                                          "data/maps/small_turbo_compressor.csv", "map.csv");
    const std::string e85 = withOwnFile(scratch, "data/examples/e85_fuel_file_inline4.json",
                                        {"fuel", "properties_file"}, "data/fuels/e85_blend.json", "fuel.json");
    for (const char* name : {"map.csv", "fuel.json"}) fs::permissions(scratch / name, fs::perms::none);
    const std::string denied = "(errno=13: Permission denied)";
    struct Case {
        std::vector<std::string> args;
        std::string lastLine;
    };
    const Case cases[] = {
        {{"--csv", readOnly, k20},
         "Refused: --csv " + readOnly + " cannot be written: cannot open file for writing " + denied +
             "; the file is kept"},
        {{"--csv", (scratch / "locked" / "mine.csv").string(), k20},
         "Refused: --csv " + (scratch / "locked" / "mine.csv").string() + " cannot be written: the folder " +
             (scratch / "locked").string() + " cannot be written in " + denied},
        {{"--json", (scratch / "locked" / "new.json").string(), k20},
         "Refused: --json " + (scratch / "locked" / "new.json").string() + " cannot be written: the folder " +
             (scratch / "locked").string() + " cannot be written in " + denied},
        {{turbo},
         "forced_induction.turbo.compressor_map: " + (scratch / "map.csv").string() + " cannot be read " + denied},
        {{e85}, "fuel.properties_file: " + (scratch / "fuel.json").string() + " cannot be read " + denied},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--test", "static"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        DynoProcess p(args, {}, /*unprivileged=*/true);
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(p.finish(), 2) << p.err();
        std::string err = p.err();
        while (!err.empty() && err.back() == '\n') err.pop_back();
        EXPECT_EQ(err.substr(err.find_last_of('\n') + 1), c.lastLine);
        EXPECT_EQ(err.find("%] "), std::string::npos) << "the run started: " << err;
    }
    EXPECT_EQ(readFile(readOnly), "kept\n");
    EXPECT_FALSE(fs::exists(scratch / "locked" / "new.json"));
}

// Ctrl-C and SIGTERM end the program in every wait on a file's other end:
// a configuration pipe nobody writes, and an export pipe whose reader holds
// it open without reading. The program says when such a wait begins; the
// signal comes after that line.
TEST(VelmokDyno, AnInterruptEndsAWaitOnAPipeAtOnce) {
    ScratchFolder scratch("velmok_cli_pipe");
    const std::string fifo = (scratch / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string k20 = example("data/examples/honda_k20a.json");
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        DynoProcess p({"--test", "static", fifo});
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.waitForErrorLine("Waiting for " + fifo + " (a named pipe with no writer); press Ctrl-C to cancel"))
            << p.err();
        p.signal(sig);
        EXPECT_EQ(p.finish(), 1) << p.err();
        EXPECT_NE(p.err().find("Cancelled while waiting for " + fifo + " (a named pipe with no writer)"),
                  std::string::npos)
            << p.err();
    }
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // A reader that never reads, and a pipe already full.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        DynoProcess p({"--test", "static", "--csv", fifo, k20});
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.waitForErrorLine("Waiting for " + fifo + " (its reader is not reading); press Ctrl-C to cancel"))
            << p.err();
        p.signal(sig);
        EXPECT_EQ(p.finish(), 1) << p.err();
        EXPECT_NE(p.err().find("Cancelled while waiting for " + fifo + " (its reader is not reading)"),
                  std::string::npos)
            << p.err();
        ::close(filler);
        ::close(reader);
    }
    // A pipe that flows is read whole, the first look into it included.
    {
        DynoProcess p({"--test", "static", fifo});
        ASSERT_TRUE(p.ok());
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const std::string text = readFile(k20);
        ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(writer);
        EXPECT_EQ(p.finish(), 0) << p.err();
    }
}

// Text from the file is shown with its control characters visible wherever
// it is printed: the summary's engine name and warnings, the log, the CSV's
// warning lines, the messages of the loader, the JSON reader and the
// compressor map reader. A quote is cut short, so no message carries a whole
// file, and a line break in the file never starts a line of its own.
TEST(VelmokDyno, ControlCharactersFromTheFileAreNeverPrintedRaw) {
    ScratchFolder scratch("velmok_cli_ctl");
    auto doc = nlohmann::json::parse(readFile(example("data/examples/honda_k20a.json")));
    auto named = doc;
    named["name"] = std::string("Hon\0da\x1b[31mRED\x7f", 15);
    auto kind = doc;
    kind["valvetrain"]["vvt_type"] = "x\x1b]0;PWNED\x07\x1b[2J";
    auto broken = doc;
    broken["valvetrain"]["vvt_type"] = "A\x1b[2J\nB";
    auto huge = doc;
    huge["valvetrain"]["vvt_type"] = std::string(5'000'000, 'v');
    auto unknown = doc;
    unknown["geometry"]["x\x1b[2J"] = 1;
    // A compressor map whose first data row starts with `cell`.
    const std::string mapText = readFile(example("data/maps/small_turbo_compressor.csv"));
    const std::size_t row = mapText.find('\n') + 1;
    const auto withCell = [&](const char* name, const std::string& cell) {
        scratch.write(std::string(name) + ".csv",
                      mapText.substr(0, row) + cell + mapText.substr(mapText.find(',', row)));
        auto turbo = nlohmann::json::parse(readFile(example("data/examples/turbo_inline4_ecu.json")));
        turbo["forced_induction"]["turbo"]["compressor_map"] = std::string(name) + ".csv";
        return scratch.write(std::string(name) + ".json", turbo.dump());
    };
    const struct {
        std::string config;
        std::string shown;   // as printed
        std::string forged;  // no line may begin with this
        int status;
    } cases[] = {
        {scratch.write("name.json", named.dump()), "Engine: Hon\\x00da\\x1B[31mRED\\x7F", "", 0},
        {scratch.write("kind.json", kind.dump()), "\"x\\x1B]0;PWNED\\x07\\x1B[2J\"", "", 0},
        {scratch.write("broken.json", broken.dump()), "\"A\\x1B[2J\\x0AB\" is not a valve-train kind", "B\"", 0},
        {scratch.write("huge.json", huge.dump()),
         "\"" + std::string(60, 'v') + "\xE2\x80\xA6 (5000000 bytes)\" is not a valve-train kind", "", 0},
        {scratch.write("unknown.json", unknown.dump()), "'geometry.x\\x1B[2J'", "", 2},
        {withCell("c1", "\x9b" "2J"), "cell 1 ('\\x9B2J') is not a finite number", "", 2},
        {withCell("nul", std::string("1\0" "2", 3)), "cell 1 ('1\\x002') is not a finite number", "", 2},
        {withCell("big", std::string(10u << 20, '7') + "x"),
         "cell 1 ('" + std::string(60, '7') + "\xE2\x80\xA6 (10485761 bytes)') is not a finite number", "", 2},
        {scratch.write("raw.json", "{\"name\": \"\xe2\x80\xae" + std::string(100000, 'n') + "\x9b\"}"),
         "last read: '\"\\u202E" + std::string(58, 'n') + "\xE2\x80\xA6 (100005 bytes)'", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        const std::string csv = (scratch / "out.csv").string();
        fs::remove(csv);
        const Result r = runDyno({"--test", "static", "--csv", csv, c.config});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
        EXPECT_TRUE(velmok::test::onlyPrintable(r.out)) << r.out;
        EXPECT_TRUE(velmok::test::onlyPrintable(r.err)) << r.err;
        std::istringstream lines(r.out + r.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LT(line.size(), 1024u) << line.substr(0, 200);
            if (!c.forged.empty()) {
                EXPECT_NE(line.rfind(c.forged, 0), 0u) << line;
            }
        }
        if (c.status == 0) {
            EXPECT_TRUE(velmok::test::onlyPrintable(readFile(csv)));
        }
    }
}

// A JSON export stays JSON whatever the warnings quote, in a file as on
// standard output: a warning's escape and line break arrive as \u001b and \n,
// never raw, and read back as the text they were.
TEST(VelmokDyno, AJsonExportOfAControlCharacterIsStillJson) {
    ScratchFolder scratch("velmok_cli_json");
    auto doc = nlohmann::json::parse(readFile(example("data/examples/honda_k20a.json")));
    doc["valvetrain"]["vvt_type"] = "A\x1b[2J\nB \"q\" \\";
    const std::string config = scratch.write("cfg.json", doc.dump());
    const std::string json = (scratch / "out.json").string();
    const std::string warning =
        "valvetrain.vvt_type \"A\x1b[2J\nB \"q\" \\\" is not a valve-train kind";
    for (const bool toFile : {true, false}) {
        const Result r = runDyno({"--test", "static", "--json", toFile ? json : "-", config});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = toFile ? readFile(json) : r.out;
        EXPECT_TRUE(velmok::test::onlyPrintable(text));
        EXPECT_NE(text.find("A\\u001b[2J\\nB"), std::string::npos) << text;
        nlohmann::json exported;
        ASSERT_NO_THROW(exported = nlohmann::json::parse(text)) << text;
        const auto warnings = exported["warnings"].get<std::vector<std::string>>();
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return w.rfind(warning, 0) == 0; }))
            << text;
    }
}

// One row per input at an edge: the figure the user gave is judged as given,
// at load or before the run, and a refusal names what to change.
TEST(VelmokDyno, InputsAtTheEdgesAreRefusedOrRunAsGiven) {
    ScratchFolder scratch("velmok_cli_edges");
    const auto k20 = nlohmann::json::parse(readFile(example("data/examples/honda_k20a.json")));
    const auto edited = [&](const char* name, const std::function<void(nlohmann::json&)>& edit) {
        auto doc = k20;
        edit(doc);
        return scratch.write(name, doc.dump());
    };
    const auto oilAt = [&](double tRef) {
        return edited(("tref" + std::to_string(static_cast<int>(tRef)) + ".json").c_str(), [&](nlohmann::json& d) {
            d["mechanical"]["detailed_friction"]["enabled"] = true;
            d["mechanical"]["detailed_friction"]["oil"]["T_ref"] = tRef;
        });
    };
    // The E85 example with its own fuel file, edited.
    const auto fuel = nlohmann::json::parse(readFile(example("data/fuels/e85_blend.json")));
    const auto e85 = nlohmann::json::parse(readFile(example("data/examples/e85_fuel_file_inline4.json")));
    int fuels = 0;
    const auto withFuel = [&](const std::function<void(nlohmann::json&)>& edit) {
        auto f = fuel;
        edit(f);
        const std::string name = "fuel" + std::to_string(fuels++);
        scratch.write(name + ".json", f.dump());
        auto engine = e85;
        engine["fuel"]["properties_file"] = name + ".json";
        return scratch.write("engine_" + name + ".json", engine.dump());
    };
    const std::string tRef = "mechanical.detailed_friction.oil.T_ref must be above 189.10 K";
    const std::string k20File = example("data/examples/honda_k20a.json");
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string said;  // in the last line of standard error (a usage error: its first)
    };
    const Row rows[] = {
        {{oilAt(150)}, 2, tRef},
        {{oilAt(161)}, 2, tRef},
        {{oilAt(170)}, 2, tRef},
        {{oilAt(190)}, 0, ""},
        {{withFuel([](nlohmann::json& f) { f["lower_heating_value_J_per_kg"] = 43e6; })}, 2,
         "\"lower_heating_value_J_per_kg\" and \"lower_heating_value_MJ_per_kg\""},
        {{withFuel([](nlohmann::json& f) { f["density_g_per_cm3"] = 5.0; })}, 2,
         "\"density_kg_per_L\" and \"density_g_per_cm3\""},
        {{withFuel([](nlohmann::json& f) { f["density_kg_per_L"] = 1.2000000001; })}, 2,
         "Density out of range: 1.2000000001 kg/L"},
        {{withFuel([](nlohmann::json& f) { f["autoignition"]["A_s"] = -1; })}, 2, "autoignition.A_s must be above 0"},
        {{withFuel([](nlohmann::json& f) { f["autoignition"]["A_s"] = 0; })}, 2, "autoignition.A_s must be above 0"},
        {{withFuel([](nlohmann::json& f) { f["autoignition"]["Ea_R_K"] = -1e6; })}, 2,
         "autoignition.Ea_R_K must be above 0"},
        {{edited("pipe.json", [](nlohmann::json& d) { d["exhaust"]["primary_diameter_mm"] = 5e-324; })}, 2,
         "exhaust.primary_diameter_mm must be at least 10 mm"},
        {{"--start-rpm", "499.99999", k20File}, 2, "Start speed must be at least 500 rpm"},
        {{"--temperature-c", "80.000001", k20File}, 2, "Temperature is outside reasonable range"},
        {{"--humidity", "100.000001", k20File}, 2, "Humidity must be between 0 and 100%"},
        {{"--humidity", "1e-320", k20File}, 0, ""},
        {{"--start-rpm", "1e400", k20File}, 2, "Out of range for --start-rpm: '1e400'"},
        {{"--csv", ".", k20File}, 2, "Refused: --csv . cannot be written: "},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args{"--test", "static"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(args[2] + " " + (args.size() > 3 ? args[3] : ""));
        const Result r = runDyno(args);
        EXPECT_EQ(r.status, row.status) << r.err;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_TRUE(r.lastLine.find(row.said) != std::string::npos || first.find(row.said) != std::string::npos)
            << r.err;
        if (row.status == 2) {
            EXPECT_EQ(r.err.find("%] "), std::string::npos) << "the run started: " << r.err;
        }
    }
    // A speed is run as given, not as the nearest single-precision figure.
    const Result band = runDyno({"--test", "static", "--end-rpm", "8399.9", "--json", "-", k20File});
    ASSERT_EQ(band.status, 0) << band.err;
    EXPECT_EQ(nlohmann::json::parse(band.out)["dataPoints"].back()["rpm"].get<double>(), 8399.9);
}
