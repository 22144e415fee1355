// Every number of the key reference at the ends of its range, and at the
// largest and smallest doubles where the range is open: the loader refuses it
// naming the key, or the run ends with finite figures everywhere, and a run
// that fails names what to change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/edited_example_runs.hpp"

namespace {

namespace edited = velmok::testing::edited;

// Keys that hold one number (tables, lists, blocks and keys nothing reads aside).
bool takesOneNumber(const edited::KeyRow& row) {
    for (const char* kind : {"text", "path", "boolean", "list", "object"}) {
        if (row.unit.rfind(kind, 0) == 0) return false;
    }
    if (row.range == "object") return false;
    for (const char* skip : {"blowby", "ecu.cam.vvt_", "_axis", ".values", ".duty", ".boost_kPa", ".lambda",
                             ".retard_deg", "ecu.ignition.cylinder_trim_deg", "injection.rail_pressure_bar",
                             "mechanical.peak_piston_speed_m_per_s", "geometry.pin_offset_mm"}) {
        if (row.key.find(skip) != std::string::npos) return false;
    }
    return true;
}

// The ends a range states ("50–150", "above 0, at most 10", "≥ 0", "(0, 100]"),
// with the largest double past an open top and the smallest positive double
// at an open or zero bottom (and the most negative where there is no bottom).
std::set<double> extremesOf(const std::string& range) {
    static const std::regex span("^\\(?(-?[0-9.]+(?:e-?[0-9]+)?)\\s*(?:\xE2\x80\x93|to|,)\\s*(-?[0-9.]+(?:e-?[0-9]+)?)");
    static const std::regex floor("^(?:>|above|\xE2\x89\xA5|at least)\\s*(-?[0-9.]+)");
    static const std::regex ceiling("at most (-?[0-9.]+)");
    std::string text = range;
    for (std::size_t at; (at = text.find("\xE2\x88\x92")) != std::string::npos;) text.replace(at, 3, "-");
    std::optional<double> low, high;
    std::smatch m;
    if (std::regex_search(text, m, span)) {
        low = std::stod(m[1]);
        high = std::stod(m[2]);
    } else {
        if (std::regex_search(text, m, floor)) low = std::stod(m[1]);
        if (std::regex_search(text, m, ceiling)) high = std::stod(m[1]);
    }
    std::set<double> values;
    if (low) values.insert(*low);
    if (high) values.insert(*high);
    if (!high) values.insert(1e308);
    if (!low) values.insert(-1e308);
    if (!low || *low == 0.0) values.insert(std::numeric_limits<double>::denorm_min());
    return values;
}

// "inf", "nan" or a JSON null: a figure that is no number.
const std::regex kNoNumber("(^|[^A-Za-z_])(-?inf|-?nan|infinity|null)([^A-Za-z_]|$)", std::regex::icase);

}  // namespace

TEST(NumericKeyExtremes, EachIsRefusedWithItsKeyOrRunsToFiniteFigures) {
    std::vector<std::function<edited::EditedRun()>> jobs;
    for (const auto& row : edited::keyReferenceRows()) {
        if (!takesOneNumber(row)) continue;
        for (const double value : extremesOf(row.range)) {
            jobs.push_back([key = row.key, value] {
                auto doc = edited::liveDocument(key);
                edited::setKey(doc, key, value);
                // A count the firing order can follow is judged with an order of its own length.
                if (key == "geometry.cylinders" && value >= 1 && value <= 16) {
                    doc["geometry"]["firing_order"] = nlohmann::json::array();
                    for (int c = 1; c <= static_cast<int>(value); ++c) doc["geometry"]["firing_order"].push_back(c);
                }
                return edited::runDocument(key + " " + nlohmann::json(value).dump(), doc,
                                           {"--test", "static", "--start-rpm", "3000", "--end-rpm", "3400"});
            });
        }
    }
    ASSERT_GT(jobs.size(), 400u);
    for (const auto& run : edited::runAll(jobs)) {
        SCOPED_TRACE(run.label);
        const std::string key = run.label.substr(0, run.label.find(' '));
        std::string last = run.err;
        while (!last.empty() && last.back() == '\n') last.pop_back();
        last = last.substr(last.find_last_of('\n') + 1);
        ASSERT_TRUE(run.status >= 0 && run.status <= 2) << run.err;
        if (run.status == 2) {
            // The parts of a computed compression ratio are judged together, by their block's name.
            const std::string block = "geometry.compression_ratio_from_parts";
            const std::string named = key.rfind(block + ".", 0) == 0 ? block : key;
            EXPECT_NE(last.find(named), std::string::npos) << last;
            EXPECT_EQ(run.err.find("%] "), std::string::npos) << "refused only after the run started: " << run.err;
            continue;
        }
        if (run.status == 1) {
            EXPECT_NE(run.err.find(key), std::string::npos) << "a failure that names no key: " << last;
            continue;
        }
        std::smatch m;
        for (const std::string* text : {&run.out, &run.err, &run.csv, &run.json}) {
            EXPECT_FALSE(std::regex_search(*text, m, kNoNumber)) << m.str() << " in\n" << text->substr(0, 2000);
        }
    }
}
