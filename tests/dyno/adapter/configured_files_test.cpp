// Files a configuration names for its run: a bad one is refused as a
// configuration error naming the key, the path and what is wrong, by the check
// and by the engine adapter alike, never run around.
#include "dyno/configured_files.hpp"

#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/scratch_folder.hpp"
#include "fixtures/thrown_message.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <string>

namespace {

namespace fs = std::filesystem;
using velmok::core::engine::EngineConfig;
using velmok::dyno::checkConfiguredFiles;
using velmok::dyno::DynoEngineAdapter;
using velmok::testing::ScratchFolder;
using velmok::testing::thrownMessage;
using velmok::utils::config::Config;
using velmok::utils::config::ConfigException;

// This has to be an absolute path: the last test changes the working directory before it reads the
// examples through it.
const fs::path kSource = VELMOK_SOURCE_DIR;

nlohmann::json readJson(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// Refusals print paths in this form. Normalising is done on the text alone, so it works for files
// that do not exist; a relative path is taken from the current working directory.
std::string absoluteText(const fs::path& p) { return fs::absolute(p).lexically_normal().string(); }

// An example engine whose key names `configured`, loaded from `folder`.
EngineConfig engineNaming(const char* example, const char* section, const char* member, const std::string& configured,
                          const fs::path& folder) {
    // Only this one member differs from the shipped example, so a refusal can be traced to the
    // file it names.
    nlohmann::json j = readJson(kSource / "data/examples" / example);
    j[section][member] = configured;
    EngineConfig engine{Config(j)};
    // A configuration built straight from JSON has no file of its own, so the folder that relative
    // names start from is set by hand.
    engine.configurationFolder = folder;
    return engine;
}

// Starts from the shipped, usable fuel file and applies one edit, so each text has just the defect
// its case is about.
std::string fuelFileText(const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json j = readJson(kSource / "data/fuels/e85_blend.json");
    edit(j);
    return j.dump();
}

// One bad file and the refusal it must cause. The configured name may be relative or absolute; the
// loops below work out the full path that the message has to show.
struct Case {
    const char* label;
    std::string configured;  // the key's value
    std::string expected;    // after "<key>: <absolute path> "; a prefix when it ends with "..."
};

// Compares whole messages, so extra or missing words fail. A trailing "..." is cut off and only
// that many leading characters are compared, which leaves room for library wording such as the
// JSON parser's. If the message is shorter than the expected prefix, substr returns all of it and
// the comparison fails without throwing.
void expectRefusal(const std::string& message, const std::string& key, const fs::path& path, const Case& c) {
    const std::string head = key + ": " + absoluteText(path) + " ";
    std::string expected = head + c.expected;
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        expected.resize(expected.size() - 3);
        EXPECT_EQ(message.substr(0, expected.size()), expected) << c.label;
    } else {
        EXPECT_EQ(message, expected) << c.label;
    }
}

// A usable map of two speed lines whose line 3 is `row`.
std::string mapWithRow(const std::string& row) {
    return "speed,flow,pr,eff\n60000,0.05,1.4,0.68\n" + row + "\n60000,0.1,1.3,0.7\n90000,0.07,1.9,0.7\n" +
           "90000,0.1,1.7,0.72\n";
}

}  // namespace

// Each bad file goes through the check alone and then through building an adapter, and both must
// give the same message. Cases without "..." are compared in full: a missing absolute path must
// say just "does not exist", with no mention of the working directory.
TEST(ConfiguredFiles, BadFuelFilesAreConfigurationErrors) {
    ScratchFolder scratch("velmok_fuel_file");
    fs::create_directory(scratch / "fuel_folder");
    // The files are written while this array is built, so they all exist before the loop starts;
    // gone.json is deliberately never written.
    const Case cases[] = {
        {"a folder", "fuel_folder", "is a folder"},
        {"a missing absolute path", (scratch / "gone.json").string(), "does not exist"},
        {"not JSON", scratch.write("text.json", "density 0.78\n"), "is not JSON: [json.exception.parse_error..."},
        {"JSON that is not an object", scratch.write("list.json", "[0.78, 9.8]"),
         "holds a JSON array, not an object"},
        {"no stoichiometric ratio",
         scratch.write("afr.json", fuelFileText([](nlohmann::json& j) { j.erase("stoichiometric_afr"); })),
         "lacks \"stoichiometric_afr\""},
        {"a misspelt ratio, named with its near miss before it is missed",
         scratch.write("misspelt.json", fuelFileText([](nlohmann::json& j) {
             // The value is kept under the wrong name and the right one removed, so the file both
             // has an unknown member and lacks a required one. The unknown member must be
             // reported, as it tells the user what to correct.
             j["stoichiometric_arf"] = j["stoichiometric_afr"];
             j.erase("stoichiometric_afr");
         })),
         "is not a usable fuel: Unrecognised fuel properties member: 'stoichiometric_arf' (did you mean "
         "'stoichiometric_afr'?)..."},
        {"no density in either unit",
         scratch.write("density.json", fuelFileText([](nlohmann::json& j) { j.erase("density_kg_per_L"); })),
         "lacks \"density_kg_per_L\" (or \"density_g_per_cm3\")"},
        {"no name", scratch.write("name.json", fuelFileText([](nlohmann::json& j) { j.erase("name"); })),
         "lacks \"name\""},
        {"octane as text",
         scratch.write("kind.json", fuelFileText([](nlohmann::json& j) { j["octane_aki"] = "high"; })),
         "is not a usable fuel: Invalid type for field in fuel properties JSON: ..."},
        {"density out of range",
         scratch.write("range.json", fuelFileText([](nlohmann::json& j) { j["density_kg_per_L"] = 5.0; })),
         "is not a usable fuel: Invalid fuel properties for 'E85 blend (fuel file)':\n  - Density out of range..."},
    };
    for (const auto& c : cases) {
        const EngineConfig engine =
            engineNaming("e85_fuel_file_inline4.json", "fuel", "properties_file", c.configured, scratch.path());
        // An absolute name stands as it is and a relative one is taken from the scratch folder,
        // which plays the configuration's folder here.
        const fs::path resolved = fs::path(c.configured).is_absolute() ? fs::path(c.configured) : scratch / c.configured;
        expectRefusal(thrownMessage<ConfigException>([&] { checkConfiguredFiles(engine, scratch.path()); }),
                      "fuel.properties_file", resolved, c);
        // The adapter refuses the same way instead of running on other models.
        expectRefusal(thrownMessage<ConfigException>([&] { DynoEngineAdapter(engine, true, scratch.path()); }),
                      "fuel.properties_file", resolved, c);
    }
    // A relative name found nowhere says where it was looked for.
    const EngineConfig nowhere =
        engineNaming("e85_fuel_file_inline4.json", "fuel", "properties_file", "fuels/none.json", scratch.path());
    // The folder beside the configuration is named first and the working directory second, the
    // order in which a relative name is tried.
    EXPECT_EQ(thrownMessage<ConfigException>([&] { checkConfiguredFiles(nowhere, scratch.path()); }),
              "fuel.properties_file: " + absoluteText(scratch / "fuels/none.json") + " does not exist (nor does " +
                  absoluteText("fuels/none.json") + " in the working directory)");
    // The shipped example and its fuel file pass.
    const auto shipped = velmok::core::engine::loadEngineConfigFile(
        (kSource / "data/examples/e85_fuel_file_inline4.json").string());
    // This is the counterpart to the refusals: the unedited example must pass, or the cases above
    // could be failing for a reason of their own.
    EXPECT_EQ(thrownMessage([&] { checkConfiguredFiles(shipped, shipped.configurationFolder); }), "<no exception>");
}

// Refusals come at three levels: the file as a whole, a single row or cell, and the shape of the
// map, which needs enough speed lines and points. Cell errors give the line in the file and the
// cell's position in it, with the text as written, so '2.0' is not shown as 2.
TEST(ConfiguredFiles, BadCompressorMapsAreConfigurationErrors) {
    ScratchFolder scratch("velmok_map_file");
    fs::create_directory(scratch / "map_folder");
    // Messages about too few rows, lines or points share this ending, and it is compared in full.
    constexpr const char* kNeed = "; a map used for a run needs at least two speed lines of at least two points each";
    const Case cases[] = {
        {"a folder", "map_folder", "is a folder"},
        {"a missing absolute path", (scratch / "gone.csv").string(), "does not exist"},
        {"a cell that is not a number", scratch.write("cell.csv", "speed,flow,pr,eff\n60000,0.05,oops,0.7\n"),
         "is not a compressor map: line 2: cell 3 ('oops') is not a finite number"},
        {"a row without its efficiency", scratch.write("short.csv", "60000,0.05,1.4\n"),
         "is not a compressor map: line 1: expected four numbers (speed, corrected flow, pressure ratio, "
         "efficiency), got 3"},
        {"a header and nothing else", scratch.write("empty.csv", "speed,flow,pr,eff\n"), "holds no data rows"},
        {"one data row", scratch.write("row.csv", "60000,0.05,1.4,0.68\n"), std::string("holds one data row") + kNeed},
        {"one speed line", scratch.write("line.csv", "60000,0.05,1.4,0.68\n60000,0.08,1.3,0.7\n"),
         std::string("holds one speed line (speed 60000)") + kNeed},
        {"a speed line of one point",
         scratch.write("point.csv", "60000,0.05,1.4,0.68\n60000,0.08,1.3,0.7\n90000,0.09,1.8,0.7\n"),
         std::string("its speed line 90000 holds one point") + kNeed},
        // Values no compressor has, each named by its line and cell.
        {"a shaft speed of 0", scratch.write("speed0.csv", mapWithRow("0,0.08,1.3,0.7")),
         "is not a compressor map: line 3: cell 1 ('0'): the shaft speed must be above 0"},
        {"a negative shaft speed", scratch.write("speed.csv", mapWithRow("-60000,0.08,1.3,0.7")),
         "is not a compressor map: line 3: cell 1 ('-60000'): the shaft speed must be above 0"},
        {"a negative flow", scratch.write("flow.csv", mapWithRow("60000,-0.01,1.3,0.7")),
         "is not a compressor map: line 3: cell 2 ('-0.01'): the corrected flow must not be below 0"},
        {"a pressure ratio below 1", scratch.write("pr.csv", mapWithRow("60000,0.08,0.5,0.7")),
         "is not a compressor map: line 3: cell 3 ('0.5'): the pressure ratio must not be below 1"},
        {"an empty cell counts in the cell's place", scratch.write("gap.csv", mapWithRow("60000, ,0.08,0.99,0.7")),
         "is not a compressor map: line 3: cell 4 ('0.99'): the pressure ratio must not be below 1"},
        {"an efficiency of 0", scratch.write("eff0.csv", mapWithRow("60000,0.08,1.3,0")),
         "is not a compressor map: line 3: cell 4 ('0'): the efficiency must be above 0 and at most 1"},
        {"an efficiency above 1", scratch.write("eff2.csv", mapWithRow("60000,0.08,1.3,2.0")),
         "is not a compressor map: line 3: cell 4 ('2.0'): the efficiency must be above 0 and at most 1"},
        {"a speed line whose flows are all 0",
         scratch.write("zero.csv", mapWithRow("60000,0.08,1.3,0.7") + "120000,0,2.2,0.7\n120000,0.0,2.1,0.7\n"),
         "is not a compressor map: line 7: cell 2 ('0'): every row of speed line 120000 has a flow of 0; a speed "
         "line needs flows above 0"},
    };
    for (const auto& c : cases) {
        // The example is read afresh for each case, so the previous case's map does not carry
        // over.
        nlohmann::json j = readJson(kSource / "data/examples/turbo_inline4_ecu.json");
        j["forced_induction"]["turbo"]["compressor_map"] = c.configured;
        EngineConfig turbo{Config(j)};
        turbo.configurationFolder = scratch.path();
        const fs::path resolved = fs::path(c.configured).is_absolute() ? fs::path(c.configured) : scratch / c.configured;
        expectRefusal(thrownMessage<ConfigException>([&] { checkConfiguredFiles(turbo, scratch.path()); }),
                      "forced_induction.turbo.compressor_map", resolved, c);
        // Building the adapter must fail with the very same text, so a run cannot start on a map
        // the check would refuse.
        expectRefusal(thrownMessage<ConfigException>([&] { DynoEngineAdapter(turbo, true, scratch.path()); }),
                      "forced_induction.turbo.compressor_map", resolved, c);
        // A map that no turbocharger reads is not looked at.
        turbo.set("forced_induction.type", "none");
        // The same bad file is still named, but with forced induction set to none it must not be
        // opened or reported. This step comes last because it changes the engine that both
        // refusals above depend on.
        EXPECT_EQ(thrownMessage([&] { checkConfiguredFiles(turbo, scratch.path()); }), "<no exception>") << c.label;
    }
    // Two speed lines of two points each are enough; the edges a compressor
    // can have (a flow of 0 at surge, a ratio of 1, an efficiency of 1) pass,
    // numbers after the fourth are ignored, and the shipped map passes.
    nlohmann::json j = readJson(kSource / "data/examples/turbo_inline4_ecu.json");
    // In edges.csv the row "60000,0,1,1,-7,0" holds a flow of 0, a ratio of 1 and an efficiency of
    // 1, and its -7 and 0 are the ignored extra cells. Its zero flow is accepted because the other
    // 60000 rows have flows above 0.
    for (const std::string& map :
         {scratch.write("least.csv", "60000,0.05,1.4,0.68\n60000,0.08,1.3,0.7\n90000,0.07,1.9,0.7\n90000,0.1,1.7,0.72\n"),
          scratch.write("edges.csv", mapWithRow("60000,0,1,1,-7,0")),
          (kSource / "data/maps/small_turbo_compressor.csv").string()}) {
        j["forced_induction"]["turbo"]["compressor_map"] = map;
        const EngineConfig turbo{Config(j)};
        EXPECT_EQ(thrownMessage([&] { checkConfiguredFiles(turbo, scratch.path()); }), "<no exception>") << map;
    }
}

// A configuration written into another folder names the same files from there.
TEST(ConfiguredFiles, RebasedNamesLeadToTheSameFilesFromTheNewFolder) {
    // The example's folder is the starting point, home is where configurations are written to, and
    // work serves as the working directory. Keeping the three apart shows which of them a
    // rewritten name really starts from.
    ScratchFolder scratch("velmok_rebase");
    const fs::path home = scratch / "home";
    const fs::path work = scratch / "work";
    const fs::path examples = kSource / "data/examples";
    fs::create_directories(home / "engines");
    fs::create_directories(work);
    const fs::path map = kSource / "data/maps/small_turbo_compressor.csv";
    // Nothing beside the examples is meant to have this name, so own_map.csv can be reached only
    // through the working directory.
    fs::copy_file(map, work / "own_map.csv");
    // A name found only in the working directory is found there by the run too.
    struct WorkingDirectory {
        // The initialiser runs before the constructor's body, so this holds the directory from
        // before the change.
        fs::path saved = fs::current_path();
        explicit WorkingDirectory(const fs::path& to) { fs::current_path(to); }
        // Restores the directory however the test ends. The object is declared after scratch and
        // so is destroyed before it, which means the process has left the work folder by then.
        ~WorkingDirectory() { fs::current_path(saved); }
    } at(work);

    constexpr const char* kFuel = "fuel.properties_file";
    constexpr const char* kMap = "forced_induction.turbo.compressor_map";
    // Hides the Case declared at the top within this test, since a rebased name needs a target
    // folder and a file to reach instead of a message.
    struct Case {
        const char* label;
        const char* example;
        const char* key;
        std::string configured;  // the name as loaded from data/examples
        fs::path to;             // the folder written into
        fs::path reached;        // the file the new name must reach; empty: the name stays
    };
    // The first three names lead to a file and must be rewritten. The last four must stay exactly
    // as written: one is absolute, one leads nowhere, one leads to a folder, and one is written
    // into the folder it came from. That last one keeps even its redundant "./", so an unchanged
    // folder must not tidy the spelling.
    const Case cases[] = {
        {"the E85 example's fuel file", "e85_fuel_file_inline4.json", kFuel, "../fuels/e85_blend.json", home,
         kSource / "data/fuels/e85_blend.json"},
        {"the turbo example's map", "turbo_inline4_ecu.json", kMap, "../maps/small_turbo_compressor.csv",
         home / "engines", map},
        {"a map in the working directory", "turbo_inline4_ecu.json", kMap, "own_map.csv", home, work / "own_map.csv"},
        {"an absolute name", "turbo_inline4_ecu.json", kMap, map.string(), home, {}},
        {"a name that leads nowhere", "turbo_inline4_ecu.json", kMap, "../maps/none.csv", home, {}},
        {"a name that leads to a folder", "e85_fuel_file_inline4.json", kFuel, "../fuels", home, {}},
        {"the same folder", "turbo_inline4_ecu.json", kMap, "./../maps/small_turbo_compressor.csv", examples, {}},
    };
    for (const auto& c : cases) {
        EngineConfig engine{Config(readJson(examples / c.example))};
        engine.set<std::string>(c.key, c.configured);
        // Has to be set before the rebase, which reads the old folder from here to find out where
        // the name leads now.
        engine.configurationFolder = examples;

        // Edits the engine in place, both its folder and the name under the key, and returns the
        // keys whose names it rewrote.
        const auto changed = velmok::dyno::rebaseConfiguredFiles(engine, c.to);
        // The folder moves to the new one even when the name itself is left alone.
        EXPECT_EQ(engine.configurationFolder, c.to) << c.label;
        const std::string written = engine.get<std::string>(c.key);
        if (c.reached.empty()) {
            EXPECT_EQ(written, c.configured) << c.label;
            EXPECT_TRUE(changed.empty()) << c.label;
            // Unchanged names are not passed to the check, because some of them lead nowhere or to
            // a folder and would rightly be refused.
            continue;
        }
        EXPECT_EQ(changed, std::vector<std::string>{c.key}) << c.label;
        EXPECT_TRUE(fs::path(written).is_relative()) << c.label << ": " << written;
        // Compares the files reached, not the spelling, so any relative route will do: from home,
        // "../work/own_map.csv" reaches the copied map. The existence test comes first because
        // equivalent can throw when a path is missing.
        EXPECT_TRUE(fs::exists(c.to / written) && fs::equivalent(c.to / written, c.reached)) << c.label << ": " << written;
        // The rewritten configuration must also pass the ordinary check when it is read from its
        // new folder.
        EXPECT_EQ(thrownMessage([&] { checkConfiguredFiles(engine, c.to); }), "<no exception>") << c.label;
    }
}
