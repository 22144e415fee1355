/*
 * Feeds damaged, mistyped and out-of-range engine documents through file loading and checks the
 * answer each one gets. The texts are written out by hand or derived from a valid document, and
 * loadText returns either the refusal message or "accepted". Tables of cases then compare the
 * start of that answer, so where a document has several faults, the check that reports first is
 * part of what is tested. Non-finite numbers bypass the file and are set in memory.
 */
#include "core/engine/config/engine_config.hpp"
#include "engine_test_document.hpp"
#include "fixtures/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using velmok::core::engine::EngineConfig;
using velmok::utils::config::Config;
using velmok::utils::config::ConfigException;
using json = nlohmann::json;

namespace fs = std::filesystem;

namespace {

// Loads a document text the way the program does (file, then definition) and returns
// the refusal message; anything but a ConfigException fails the test.
std::string loadText(const std::string& text) {
    const velmok::testing::ScratchFolder scratch("velmok_malformed");
    const fs::path path = scratch.write("engine.json", text);
    std::string message = "accepted";
    try {
        // Reading the file and building the definition share one try block, so a parse error and a
        // refused value come back through the same returned message.
        EngineConfig e(Config::fromFile(path.string()));
    } catch (const ConfigException& e) {
        message = e.what();
    } catch (const std::exception& e) {
        // The message stays "accepted" on this path, but ADD_FAILURE has already marked the test
        // as failed, and the caller's remaining cases still run.
        ADD_FAILURE() << "not a ConfigException: " << e.what();
    }
    return message;
}

std::string validText() { return validEngineDocument().root().dump(); }

// The key is a dotted path, so ("geometry.bore_mm", "86") changes one member and leaves the rest
// of the document valid. A refusal can then be put down to that value.
std::string replaced(const std::string& key, const json& value) {
    Config doc = validEngineDocument();
    doc.createNestedKey(key, value);
    return doc.root().dump();
}

TEST(MalformedDocuments, EachGetsAClearConfigException) {
    const std::string valid = validText();
    // deepObjects(2) gives {"notes":{"notes":1}}. The text is assembled by hand, so even 100000
    // levels need no nested JSON value in the test itself.
    auto deepObjects = [](int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += "{\"notes\":";
        t += "1";
        return t + std::string(static_cast<std::size_t>(levels), '}');
    };
    // Cuts the closing brace off the valid text, appends a "notes" member and closes the object
    // again; for 2 levels the addition is ,"notes":[[]]}. The leading comma relies on the valid
    // document having at least one member.
    auto deepArrays = [&](int levels) {
        return valid.substr(0, valid.size() - 1) + ",\"notes\":" +
               std::string(static_cast<std::size_t>(levels), '[') +
               std::string(static_cast<std::size_t>(levels), ']') + "}";
    };
    struct Case {
        const char* label;
        std::string text;
        const char* expectedStart;
    };
    // The cases also fix the order of the checks. "{}" has no key to object to and reaches the
    // check for required keys, whereas empty sections lack the same keys but are reported first as
    // unrecognised. Nesting has two limits: 100 levels pass the loader's 512 and are stopped by
    // the engine's 64, while 100000 levels are already refused on loading. The object cases sit
    // under build_details, so the descriptive subtree is not exempt from either limit.
    const Case cases[] = {
        {"empty file", "", "[Config] Parse failed"},
        {"truncated", valid.substr(0, valid.size() / 2), "[Config] Parse failed"},
        {"trailing comma", "{\"name\": \"x\",}", "[Config] Parse failed"},
        {"NaN literal", "{\"geometry\": {\"bore_mm\": NaN}}", "[Config] Parse failed"},
        {"empty object", "{}", "[Config] require failed"},
        {"empty sections", R"({"geometry": {}, "valvetrain": {}, "fuel": {}})", "Unrecognised engine config keys"},
        {"root array", "[1, 2, 3]", "Engine configuration holds a JSON array, not an object"},
        {"root number", "42", "Engine configuration holds a JSON number, not an object"},
        {"root null", "null", "Engine configuration holds a JSON null, not an object"},
        {"bore as text", replaced("geometry.bore_mm", "86"), "Wrong kind of value: geometry.bore_mm must be a number (got text \"86\")"},
        {"cylinders as object", replaced("geometry.cylinders", json::object({{"n", 4}})), "Unrecognised engine config key"},
        {"cylinders as text", replaced("geometry.cylinders", "four"), "Wrong kind of value: geometry.cylinders must be a number"},
        {"firing order as text", replaced("geometry.firing_order", "1-3-4-2"), "Wrong kind of value: geometry.firing_order must be a list of numbers"},
        {"firing order of texts", replaced("geometry.firing_order", json::array({"1", "3", "4", "2"})), "Wrong kind of value: geometry.firing_order must be a list of numbers"},
        {"layout as number", replaced("geometry.layout", 4), "Wrong kind of value: geometry.layout must be text (got the number 4)"},
        {"ecu as array", replaced("ecu", json::array({1})), "Unrecognised engine config key: 'ecu'"},
        {"ecu values as text", replaced("ecu", json::parse(R"({"fuel": {"lambda_map": {"rpm_axis": [1, 2], "map_axis_kPa": [1, 2], "values": "flat"}}})")), "ecu.fuel.lambda_map.values: must be a list of rows, but is string"},
        {"huge integer", replaced("geometry.cylinders", 1e300), "geometry.cylinders must be a whole number"},
        {"deep objects", "{\"build_details\":" + deepObjects(100) + "}", "Engine configuration nests objects and arrays more than 64 levels deep"},
        {"deep arrays", deepArrays(100), "Engine configuration nests objects and arrays more than 64 levels deep"},
        {"very deep objects", "{\"build_details\":" + deepObjects(100000) + "}", "[Config] Load failed: document nested deeper than 512 levels"},
        {"very deep arrays", deepArrays(100000), "[Config] Load failed: document nested deeper than 512 levels"},
    };
    for (const auto& c : cases) {
        const std::string message = loadText(c.text);
        // rfind with position 0 can match at the start alone, so this is a prefix test: the
        // expected text may stop early, and whatever follows it in the message is left open.
        EXPECT_EQ(message.rfind(c.expectedStart, 0), 0u) << c.label << ": " << message.substr(0, 300);
    }
}

// Values that readers with a default would silently replace, and figures the
// boost model would refuse only mid-run: refused on load, naming the key, the
// kind or range it needs and, for a name, the names it may be.
TEST(MalformedDocuments, WrongKindsUnknownNamesAndBoostRangesAreRefusedOnLoad) {
    // Two faults in one document, to show that checking goes on after the first wrong kind and
    // that both end up in a single message.
    Config twoWrong = validEngineDocument();
    twoWrong.createNestedKey("egr.enabled", 1);
    twoWrong.createNestedKey("exhaust.primary_length_mm", "800");
    struct Case {
        const char* label;
        std::string text;
        const char* expectedStart;
    };
    // The pressure ratio range excludes 1 and includes 10: 1 and 20 are refused, 10 is accepted.
    // Oil grades tolerate case and a space for the hyphen, so "10w 40" passes, but "5W-3O", with a
    // letter O in place of the zero, does not. The text expected for the boost type ends after
    // "sc", so this case does not fix any names that come later in the list.
    const Case cases[] = {
        {"supercharger map given as text",
         replaced("forced_induction.supercharger.efficiency_map.efficiency", "[0.6, 0.7]"),
         "Wrong kind of value: forced_induction.supercharger.efficiency_map.efficiency must be a list of numbers "
         "(got text \"[0.6, 0.7]\")"},
        {"every wrong kind in one message", twoWrong.root().dump(),
         "Wrong kind of value: egr.enabled must be true or false (got the number 1); exhaust.primary_length_mm must "
         "be a number (got text \"800\")"},
        {"per-cylinder variation as text", replaced("cylinder_exhaust_variation", "uneven"),
         "Wrong kind of value: cylinder_exhaust_variation must be a list of numbers (got text \"uneven\")"},
        {"unknown oil grade", replaced("mechanical.detailed_friction.oil_grade", "5W-3O"),
         "mechanical.detailed_friction.oil_grade '5W-3O' is not one of the accepted names: \"0W-16\", \"0W-20\", "
         "\"10W-30\", \"10W-40\", \"15W-40\", \"15W-50\", \"20W-50\", \"5W-20\", \"5W-30\", \"5W-40\""},
        {"oil grade written loosely", replaced("mechanical.detailed_friction.oil_grade", "10w 40"), "accepted"},
        {"unknown boost hardware", replaced("forced_induction.type", "Turbo"),
         "forced_induction.type 'Turbo' is not one of the accepted names: \"na\", \"none\", \"sc\""},
        {"unknown supercharger", replaced("forced_induction.supercharger.type", "screw"),
         "forced_induction.supercharger.type 'screw' is not one of the accepted names: \"centrifugal\", \"roots\", "
         "\"twin_screw\""},
        {"pressure ratio above the range", replaced("forced_induction.turbo.max_pressure_ratio", 20),
         "forced_induction.turbo.max_pressure_ratio must be above 1 and at most 10 (got 20)"},
        {"pressure ratio of one gives no boost", replaced("forced_induction.turbo.max_pressure_ratio", 1),
         "forced_induction.turbo.max_pressure_ratio must be above 1 and at most 10 (got 1)"},
        {"pressure ratio at the top of the range", replaced("forced_induction.turbo.max_pressure_ratio", 10), "accepted"},
        {"shaft without inertia", replaced("forced_induction.turbo.rotor_inertia_kgm2", 0),
         "forced_induction.turbo.rotor_inertia_kgm2 must be above 0 and at most 0.01 (got 0)"},
        {"shaft too fast", replaced("forced_induction.turbo.max_speed_rpm", 600000),
         "forced_induction.turbo.max_speed_rpm must be above 0 and at most 500000 (got 600000)"},
    };
    for (const auto& c : cases) {
        const std::string message = loadText(c.text);
        EXPECT_EQ(message.rfind(c.expectedStart, 0), 0u) << c.label << ": " << message.substr(0, 400);
    }
}

TEST(MalformedDocuments, NonFiniteNumbersSetInMemoryAreRefused) {
    // These values cannot take the loadText route: JSON has no literal for them, and nlohmann's
    // dump() writes them as null, so the file would no longer hold the number under test. They are
    // set on the Config directly, and the EngineConfig constructor has to refuse them.
    for (const char* key : {"geometry.bore_mm", "fuel.density_kg_per_L", "operating_limits.idle_rpm",
                            "geometry.compression_ratio"}) {
        for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
            // A fresh document for each value keeps one bad number from causing the refusal
            // expected of the next.
            Config doc = validEngineDocument();
            doc.set(key, bad);
            EXPECT_THROW(EngineConfig{doc}, ConfigException) << key << " " << bad;
        }
    }
}

}  // namespace
