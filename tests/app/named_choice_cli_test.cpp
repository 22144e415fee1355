// Keys whose text is one of a few names: a name off the list never runs as
// some other choice without a word.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/dyno_process.hpp"
#include "core/engine/config/engine_config.hpp"
#include "fixtures/scratch_folder.hpp"
#include "fixtures/program_output.hpp"
#include "utils/text/visible_text.hpp"

namespace {

using velmok::testing::DynoProcess;
using velmok::testing::ScratchFolder;

struct NamedKey {
    const char* key;
    const char* example;  // the example the name is written into
    const char* wrong;    // a near miss of a real name
    std::vector<const char*> names;
};

// The names the key reference gives for each key.
const std::vector<NamedKey> kNamesThatMoveFigures = {
    {"valvetrain.head_type", "honda_k20a", "performance4v",
     {"economy_2v", "performance_2v", "economy_4v", "performance_4v", "high_port_4v"}},
    {"valvetrain.exhaust_head_type", "honda_k20a", "high_port_2v",
     {"economy_2v", "performance_2v", "economy_4v", "performance_4v", "high_port_4v"}},
    {"intake_manifold.manifold_type", "honda_k20a", "ITBs", {"plenum", "itb", "ITB", "log", "Log"}},
    {"combustion.model", "honda_k20a", "wibe", {"wiebe", "predictive", "auto"}},
    {"combustion.model", "na_diesel_inline4", "Predictive", {"wiebe", "predictive", "auto"}},
    {"fuel.injection_type", "honda_k20a", "drect", {"port", "direct"}},
    {"forced_induction.turbo.turbine_type", "turbo_inline4_ecu", "VGT", {"fixed", "vgt", "vnt"}},
    {"vcr.mechanism", "honda_k20a", "multilink", {"clearance_volume", "multi_link"}},
    {"vcr.strategy", "honda_k20a", "load-map", {"fixed", "load_map", "knock_reactive"}},
    {"mechanical.accessories.power_steering.type", "honda_k20a", "electrical", {"hydraulic", "electric", "none"}},
    {"mechanical.accessories.cooling_fan.type", "honda_k20a", "viscous", {"electric", "engine", "mechanical"}},
    {"mechanical.detailed_friction.oil_system.sump_type", "honda_k20a", "dry_sump", {"wet", "dry"}},
};

// Names kept as labels: nothing simulated reads them differently.
const std::vector<NamedKey> kNamesKeptAsLabels = {
    {"cylinder_balance.quality_preset", "honda_k20a", "blue_printed", {"blueprinted", "production", "worn"}},
    {"ecu.cam.vtec.type", "honda_k20a", "intake_only", {"intake_and_exhaust"}},
    {"combustion.chamber.shape", "honda_k20a", "pentroof",
     {"hemi", "hemispherical", "wedge", "pent_roof", "pent-roof", "bathtub", "squish"}},
};

nlohmann::json exampleDocument(const std::string& name) {
    std::ifstream in(std::string(VELMOK_SOURCE_DIR) + "/data/examples/" + name + ".json");
    return nlohmann::json::parse(in);
}

void setKey(nlohmann::json& document, const std::string& key, const std::string& text) {
    std::string pointer = "/" + key;
    for (char& c : pointer) c = c == '.' ? '/' : c;
    document[nlohmann::json::json_pointer(pointer)] = text;
}

std::string writtenTo(const ScratchFolder& scratch, const std::string& name, const nlohmann::json& document) {
    const std::string path = (scratch / name).string();
    std::ofstream(path) << document.dump(2);
    return path;
}

}  // namespace

// A near miss of a name that selects a model or a figure stops the program
// before the run (status 2) with the key, the text as given and every name
// the key accepts; a text with a line break and a long tail stays one quoted line.
TEST(NamedChoices, AWrongNameThatWouldMoveTheFiguresIsRefusedOnLoad) {
    ScratchFolder scratch("velmok_names");
    std::vector<NamedKey> cases = kNamesThatMoveFigures;
    const std::string forged = "banana\nPeak Power: 999.9 kW (FORGED)" + std::string(200, 'x');
    cases.push_back({"valvetrain.head_type", "honda_k20a", forged.c_str(), kNamesThatMoveFigures.front().names});
    for (const NamedKey& c : cases) {
        nlohmann::json document = exampleDocument(c.example);
        setKey(document, c.key, c.wrong);
        DynoProcess run({"--test", "static", writtenTo(scratch, "wrong.json", document)});
        const int status = run.finish();
        const std::string shown = std::string(c.key) + " = " + c.example;
        EXPECT_EQ(status, 2) << shown << "\n" << run.err();
        const std::vector<std::string> lines = velmok::test::linesOf(run.err());
        ASSERT_FALSE(lines.empty()) << shown;
        const std::string& last = lines.back();
        EXPECT_EQ(last.rfind(c.key, 0), 0u) << shown << ": " << last;
        EXPECT_NE(last.find(velmok::utils::text::quotedText(c.wrong)), std::string::npos) << shown << ": " << last;
        for (const char* name : c.names) {
            EXPECT_NE(last.find('"' + std::string(name) + '"'), std::string::npos) << shown << ": " << name;
        }
        for (const std::string& line : lines) EXPECT_NE(line.rfind("Peak Power", 0), 0u) << shown << ": " << line;
    }
}

// A near miss of a label runs as the same engine, and the run says which key
// holds a name it does not know and which names it knows.
TEST(NamedChoices, AWrongLabelRunsAndIsToldWithTheAcceptedNames) {
    ScratchFolder scratch("velmok_names");
    nlohmann::json document = exampleDocument("honda_k20a");
    for (const NamedKey& c : kNamesKeptAsLabels) setKey(document, c.key, c.wrong);
    DynoProcess run({"--test", "static", writtenTo(scratch, "labels.json", document)});
    ASSERT_EQ(run.finish(), 0) << run.err();
    const std::vector<std::string> lines = velmok::test::linesOf(run.out());
    for (const NamedKey& c : kNamesKeptAsLabels) {
        const std::string start = "Warning: " + std::string(c.key) + " \"" + c.wrong + "\"";
        const auto warning = std::find_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        ASSERT_NE(warning, lines.end()) << c.key << "\n" << run.out();
        for (const char* name : c.names) {
            EXPECT_NE(warning->find('"' + std::string(name) + '"'), std::string::npos) << c.key << ": " << name;
        }
    }
}

// Every name the key reference gives loads, on each example the table uses.
TEST(NamedChoices, EveryDocumentedNameLoads) {
    for (const auto* table : {&kNamesThatMoveFigures, &kNamesKeptAsLabels}) {
        for (const NamedKey& c : *table) {
            for (const char* name : c.names) {
                nlohmann::json document = exampleDocument(c.example);
                setKey(document, c.key, name);
                try {
                    const velmok::core::engine::EngineConfig loaded{velmok::utils::config::Config(document)};
                    EXPECT_EQ(loaded.get<std::string>(c.key), name);
                } catch (const velmok::utils::config::ConfigException& e) {
                    ADD_FAILURE() << c.key << " = " << name << ": " << e.what();
                }
            }
        }
    }
}
