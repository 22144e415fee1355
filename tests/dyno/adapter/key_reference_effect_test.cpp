// The key reference promises that a key it lists changes the simulation unless its row
// says otherwise. Every such key is changed here, inside its range, on an example that
// uses its section, and must change a coarse static band (or a short pull, for keys of
// the transient model only). The keys come from the reference itself, so a key added
// there without a case here fails the test.
#include "app/dyno_cli.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
#include "dyno/simulation_worker.hpp"
#include "fixtures/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace velmok::dyno;

enum class EffectKind {
    Static,    // a coarse static band must change
    Pull,      // acts only in the transient model: a short pull must change
    PartLoad,  // acts only below full throttle, which no test runs: its row says so
    Falling,   // a switch's release: acts on queries at falling speed, in the order a sweep keeps
};

struct EffectCase {
    const char* key;
    const char* example;    // data/examples/<example>.json
    const char* value;      // the new value, JSON
    // Other keys set in both runs, JSON object of dotted keys (null removes a key).
    const char* condition;
    EffectKind kind;
    // Keys set only in the changed run, for a key that must change with another (the
    // firing order lists every cylinder).
    const char* alongside = "{}";
};

// Rows with these words promise no effect.
const char* const kNoEffect[] = {"read and checked but not simulated", "accepted and kept", "read by nothing",
                                 "read and ignored", "not used by the ratio"};
const char* const kPartLoadWords = "only below full throttle";

const EffectCase kCases[] = {
#include "key_reference_cases.inc"
};

// Each row of the reference's simulated-keys tables: key -> the row's text.
std::map<std::string, std::string> referenceRows() {
    std::ifstream in(std::string(VELMOK_SOURCE_DIR) + "/docs/user_guide/engine_configuration.md");
    std::map<std::string, std::string> rows;
    std::string line;
    bool inSection = false;
    const std::regex row(R"(^\| `([^`]+)` \|(.*)\|\s*$)");
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Simulated keys";
        std::smatch m;
        if (inSection && std::regex_match(line, m, row)) rows[m[1]] = m[2];
    }
    return rows;
}

bool promisesNoEffect(const std::string& row) {
    for (const char* words : kNoEffect) {
        if (row.find(words) != std::string::npos) return true;
    }
    return false;
}

// Sets a dotted key; null removes it.
void setDotted(json& doc, const std::string& key, const json& value) {
    json* node = &doc;
    std::size_t from = 0;
    for (std::size_t dot; (dot = key.find('.', from)) != std::string::npos; from = dot + 1) {
        json& child = (*node)[key.substr(from, dot - from)];
        if (!child.is_object()) child = json::object();
        node = &child;
    }
    if (value.is_null()) {
        node->erase(key.substr(from));
    } else {
        (*node)[key.substr(from)] = value;
    }
}

// Static torque and corrected torque at three speeds, or every point of a short pull.
std::vector<double> runCase(const velmok::testing::ScratchFolder& scratch, const EffectCase& c, bool changed) {
    const fs::path exampleFile = fs::path(VELMOK_SOURCE_DIR) / "data/examples" / (std::string(c.example) + ".json");
    json doc = json::parse(std::ifstream(exampleFile));
    const json condition = json::parse(c.condition);
    for (auto it = condition.begin(); it != condition.end(); ++it) setDotted(doc, it.key(), it.value());
    if (changed) {
        setDotted(doc, c.key, json::parse(c.value));
        const json alongside = json::parse(c.alongside);
        for (auto it = alongside.begin(); it != alongside.end(); ++it) setDotted(doc, it.key(), it.value());
    }
    // The copy lives elsewhere: its files are named by absolute paths.
    for (const char* pointerText : {"/forced_induction/turbo/compressor_map", "/fuel/properties_file"}) {
        const json::json_pointer pointer(pointerText);
        if (doc.contains(pointer) && doc[pointer].is_string()) {
            doc[pointer] = (exampleFile.parent_path() / doc[pointer].get<std::string>()).string();
        }
    }
    static int serial = 0;
    velmok::app::DynoCliRequest request;
    request.test = c.kind == EffectKind::Pull ? "pull" : "static";
    request.configPath = scratch.write("engine" + std::to_string(++serial) + ".json", doc.dump());
    velmok::app::PreparedRun run;
    if (const auto problem = velmok::app::prepareDynoRun(request, run)) {
        ADD_FAILURE() << c.key << (changed ? " = " + std::string(c.value) : " (unchanged)") << ": " << *problem;
        return {};
    }
    applyRunAmbient(run.engine, run.dynoConfig);
    auto adapter = std::make_shared<DynoEngineAdapter>(run.engine, true, fs::path(run.configurationFolder));
    const double redline = run.engine.getRedlineSpeed() / velmok::core::engine::EngineConfig::kRadPerSecPerRpm;
    std::vector<double> figures;
    std::atomic<bool> cancel{false};
    if (c.kind == EffectKind::Pull) {
        DynoConfig config = run.dynoConfig;
        const double start = std::round(0.4 * redline / 100.0) * 100.0;
        config.setDAQ(20.0, start, start + 600.0, start);
        config.setDrumProperties(DrumProperties(60.0, 0.3));
        InertiaDyno pull(config);
        pull.setEngineSource(adapter);
        for (const auto& p : pull.runPull({}, {}, &cancel).dataPoints) figures.push_back(p.torque_Nm);
        return figures;
    }
    if (c.kind == EffectKind::Falling) {
        // Each static point starts with the switches off: the adapter is asked
        // directly, downwards, so the switch engaged first meets its release.
        for (double share : {0.9, 0.6, 0.35}) {
            figures.push_back(adapter->getTorqueAtRPM(std::round(share * redline / 100.0) * 100.0, 1.0));
        }
        return figures;
    }
    for (double share : {0.9, 0.6, 0.35}) {
        const double rpm = std::round(share * redline / 100.0) * 100.0;
        DynoConfig config = run.dynoConfig;
        config.simulationMode = SimulationMode::STATIC;
        config.setDAQ(20.0, rpm, rpm + 50.0, rpm);  // one point: the static step is 100 rpm
        InertiaDyno calc(config);
        calc.setEngineSource(adapter);
        for (const auto& p : calc.runPull({}, {}, &cancel).dataPoints) {
            figures.push_back(p.torque_Nm);
            figures.push_back(p.correctedTorque_Nm);
        }
    }
    return figures;
}

TEST(KeyReference, EveryKeySaidToActChangesTheResult) {
    const auto rows = referenceRows();
    ASSERT_GT(rows.size(), 200u) << "the reference's key tables were not found";
    std::map<std::string, const EffectCase*> cases;
    for (const EffectCase& c : kCases) {
        EXPECT_TRUE(cases.emplace(c.key, &c).second) << c.key << " has two cases";
    }
    for (const auto& [key, row] : rows) {
        const bool acts = !promisesNoEffect(row);
        const auto found = cases.find(key);
        if (!acts) {
            EXPECT_TRUE(found == cases.end()) << key << " has a case, but its row says it changes nothing";
            continue;
        }
        EXPECT_TRUE(found != cases.end()) << key << ": the reference says it acts, and no case here changes it";
    }
    velmok::testing::ScratchFolder scratch("velmok_key_reference");
    std::map<std::string, std::vector<double>> baselines;
#ifdef VELMOK_SANITIZED
    // Each run sets up an engine, which the sanitizers make slow: there every eighth
    // case runs, for the memory checks; the optimised build runs them all.
    constexpr std::size_t kEvery = 8;
#else
    constexpr std::size_t kEvery = 1;
#endif
    std::size_t index = 0;
    for (const EffectCase& c : kCases) {
        if (index++ % kEvery != 0) continue;
        const auto row = rows.find(c.key);
        if (row == rows.end()) {
            ADD_FAILURE() << c.key << " has a case but no row in the reference";
            continue;
        }
        if (c.kind == EffectKind::PartLoad) {
            EXPECT_NE(row->second.find(kPartLoadWords), std::string::npos)
                << c.key << " acts only below full throttle, and its row must say \"" << kPartLoadWords << "\"";
            continue;
        }
        const char* run = c.kind == EffectKind::Pull ? "pull" : c.kind == EffectKind::Falling ? "falling" : "";
        const std::string baselineKey = std::string(c.example) + c.condition + run;
        auto baseline = baselines.find(baselineKey);
        if (baseline == baselines.end()) baseline = baselines.emplace(baselineKey, runCase(scratch, c, false)).first;
        std::vector<double> changed;
        try {
            changed = runCase(scratch, c, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.key << " = " << c.value << ": " << e.what();
            continue;
        }
        if (baseline->second.empty() || changed.empty()) continue;
        bool differs = baseline->second.size() != changed.size();
        for (std::size_t i = 0; !differs && i < changed.size(); ++i) {
            differs = std::abs(changed[i] - baseline->second[i]) > 1e-9 * std::max(1.0, std::abs(changed[i]));
        }
        EXPECT_TRUE(differs) << c.key << " = " << c.value << " on " << c.example << " " << c.condition
                             << " changes nothing";
    }
}

}  // namespace
