#pragma once

// The key reference (docs/user_guide/engine_configuration.md) read as a table
// of keys, and velmok-dyno run on shipped examples edited key by key, several
// runs at a time: tables over every key of the reference stay quick.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dyno_process.hpp"
#include "fixtures/scratch_folder.hpp"

namespace velmok::testing::edited {

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of the configuration keys' tables: the key, its unit and its range.
struct KeyRow {
    std::string key, unit, range;
};

// Every row of the tables of configuration keys (the fuel-file members that
// follow them are not configuration keys).
inline std::vector<KeyRow> keyReferenceRows() {
    std::ifstream in(std::string(VELMOK_SOURCE_DIR) + "/docs/user_guide/engine_configuration.md");
    std::vector<KeyRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## Fuel-properties files", 0) == 0) break;
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        for (std::size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
            std::string cell = line.substr(at, bar - at);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        if (cells.size() < 4 || cells[0].size() < 3 || cells[0].back() != '`') continue;
        rows.push_back({cells[0].substr(1, cells[0].size() - 2), cells[1], cells[3]});
    }
    return rows;
}

// A shipped example with its file names made absolute, so a copy runs from anywhere.
inline nlohmann::json exampleDocument(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples";
    auto doc = nlohmann::json::parse(fileText(folder / (name + ".json")));
    for (const auto& [section, member] : {std::pair<const char*, const char*>{"fuel", "properties_file"}}) {
        if (doc.contains(section) && doc[section].contains(member)) {
            doc[section][member] = (folder / doc[section][member].get<std::string>()).lexically_normal().string();
        }
    }
    if (doc.contains("forced_induction") && doc["forced_induction"].contains("turbo") &&
        doc["forced_induction"]["turbo"].contains("compressor_map")) {
        auto& map = doc["forced_induction"]["turbo"]["compressor_map"];
        map = (folder / map.get<std::string>()).lexically_normal().string();
    }
    return doc;
}

// Sets a dotted key, making the sections on its way.
inline void setKey(nlohmann::json& doc, const std::string& key, const nlohmann::json& value) {
    nlohmann::json* node = &doc;
    std::size_t start = 0;
    for (std::size_t dot; (dot = key.find('.', start)) != std::string::npos; start = dot + 1) {
        nlohmann::json& next = (*node)[key.substr(start, dot - start)];
        if (!next.is_object()) next = nlohmann::json::object();
        node = &next;
    }
    (*node)[key.substr(start)] = value;
}

// What one run printed and exported.
struct EditedRun {
    std::string label;
    int status = -1;
    std::string out, err, csv, json;
};

// Runs velmok-dyno on `doc` with the options, exporting both files into a
// folder of its own.
inline EditedRun runDocument(const std::string& label, const nlohmann::json& doc,
                             const std::vector<std::string>& options) {
    ScratchFolder scratch("velmok_edited_run");
    EditedRun run;
    run.label = label;
    std::vector<std::string> args = options;
    const std::string csv = (scratch / "out.csv").string();
    const std::string json = (scratch / "out.json").string();
    args.insert(args.end(), {"--csv", csv, "--json", json, scratch.write("engine.json", doc.dump())});
    DynoProcess p(args);
    run.status = p.finish();
    run.out = p.out();
    run.err = p.err();
    run.csv = fileText(csv);
    run.json = fileText(json);
    return run;
}

// Runs the jobs a few at a time; the results keep the jobs' order.
inline std::vector<EditedRun> runAll(const std::vector<std::function<EditedRun()>>& jobs) {
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
    std::vector<EditedRun> runs(jobs.size());
    std::vector<std::future<void>> pending;
    for (std::size_t w = 0; w < workers; ++w) {
        pending.push_back(std::async(std::launch::async, [&, w] {
            for (std::size_t i = w; i < jobs.size(); i += workers) runs[i] = jobs[i]();
        }));
    }
    for (auto& f : pending) f.get();
    return runs;
}

}  // namespace velmok::testing::edited

namespace velmok::testing::edited {

// The example on which a key acts, with the switches that put its model to
// work: turbocharger keys on the turbo example, blower keys on the
// supercharged one, and so on; the K20A for the rest.
inline nlohmann::json liveDocument(const std::string& key) {
    const auto startsWith = [&](const char* prefix) { return key.rfind(prefix, 0) == 0; };
    std::string example = "honda_k20a";
    if (startsWith("forced_induction.turbo") || startsWith("forced_induction.intercooler") || startsWith("ecu.")) {
        example = "turbo_inline4_ecu";
    } else if (startsWith("forced_induction.supercharger")) {
        example = "supercharged_inline4";
    } else if (startsWith("exhaust.")) {
        example = "exhaust_tuned_inline4";
    } else if (startsWith("injection.") || startsWith("combustion.watson") || key == "fuel.cetane_number") {
        example = "na_diesel_inline4";
    } else if (startsWith("knock.")) {
        example = "knock_limited_regular_fuel";
    } else if (startsWith("fuel.properties_file")) {
        example = "e85_fuel_file_inline4";
    }
    auto doc = exampleDocument(example);
    // A geometry edit is judged on its own, not against a stated displacement.
    if (startsWith("geometry.") && doc["geometry"].contains("displacement_L")) doc["geometry"].erase("displacement_L");
    if (startsWith("geometry.compression_ratio_from_parts")) {
        doc["geometry"]["compression_ratio_from_parts"] = {{"bore_mm", 86.0},          {"stroke_mm", 86.0},
                                                           {"head_chamber_cc", 45.0}, {"gasket_thickness_mm", 0.7},
                                                           {"gasket_bore_mm", 87.0}};
    }
    for (const char* section : {"mechanical.accessories", "mechanical.accessories.ac_compressor",
                                "mechanical.accessories.power_steering", "mechanical.detailed_friction",
                                "mechanical.detailed_friction.oil_system",
                                "mechanical.detailed_friction.oil_system.cooler_thermostat", "cranktrain_dynamics",
                                "egr", "vcr", "knock"}) {
        if (key.rfind(std::string(section) + ".", 0) == 0) setKey(doc, std::string(section) + ".enabled", true);
    }
    if (startsWith("vcr.")) {
        setKey(doc, "vcr.min_cr", 9.0);
        setKey(doc, "vcr.max_cr", 12.0);
        if (key.find("stroke") != std::string::npos) setKey(doc, "vcr.mechanism", "multi_link");
        if (startsWith("vcr.load_map")) setKey(doc, "vcr.strategy", "load_map");
    }
    for (const char* predictive : {"combustion.A_zimont", "combustion.C_K", "combustion.spark_energy_mJ",
                                   "combustion.swirl_ratio", "combustion.tumble_ratio"}) {
        if (key == predictive) setKey(doc, "combustion.model", "predictive");
    }
    if (key.find("vgt") != std::string::npos) setKey(doc, "forced_induction.turbo.vgt", true);
    if (key.find(".als_") != std::string::npos) setKey(doc, "forced_induction.turbo.anti_lag", true);
    if (startsWith("heat_transfer.")) setKey(doc, "heat_transfer.thermal_network", true);
    return doc;
}

}  // namespace velmok::testing::edited
