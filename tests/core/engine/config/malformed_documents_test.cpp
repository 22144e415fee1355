#include "core/engine/config/engine_config.hpp"
#include "engine_test_document.hpp"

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
    const fs::path path =
        fs::temp_directory_path() / ("velmok_malformed_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path, std::ios::binary) << text;
    std::string message = "accepted";
    try {
        EngineConfig e(Config::fromFile(path.string()));
    } catch (const ConfigException& e) {
        message = e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a ConfigException: " << e.what();
    }
    fs::remove(path);
    return message;
}

std::string validText() { return validEngineDocument().root().dump(); }

std::string replaced(const std::string& key, const json& value) {
    Config doc = validEngineDocument();
    doc.createNestedKey(key, value);
    return doc.root().dump();
}

TEST(MalformedDocuments, EachGetsAClearConfigException) {
    const std::string valid = validText();
    auto deepObjects = [](int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += "{\"notes\":";
        t += "1";
        return t + std::string(static_cast<std::size_t>(levels), '}');
    };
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
    const Case cases[] = {
        {"empty file", "", "[Config] Parse failed"},
        {"truncated", valid.substr(0, valid.size() / 2), "[Config] Parse failed"},
        {"trailing comma", "{\"name\": \"x\",}", "[Config] Parse failed"},
        {"NaN literal", "{\"geometry\": {\"bore_mm\": NaN}}", "[Config] Parse failed"},
        {"empty object", "{}", "[Config] require failed"},
        {"empty sections", R"({"geometry": {}, "valvetrain": {}, "fuel": {}})", "Unrecognised engine config keys"},
        {"root array", "[1, 2, 3]", "[Config] require failed"},
        {"root number", "42", "[Config] require failed"},
        {"root null", "null", "[Config] require failed"},
        {"bore as text", replaced("geometry.bore_mm", "86"), "[Config] get failed: type mismatch | Key: geometry.bore_mm"},
        {"cylinders as object", replaced("geometry.cylinders", json::object({{"n", 4}})), "Unrecognised engine config key"},
        {"cylinders as text", replaced("geometry.cylinders", "four"), "[Config] get failed: type mismatch | Key: geometry.cylinders"},
        {"firing order as text", replaced("geometry.firing_order", "1-3-4-2"), "[Config] get failed: type mismatch | Key: geometry.firing_order"},
        {"firing order of texts", replaced("geometry.firing_order", json::array({"1", "3", "4", "2"})), "[Config] get failed: type mismatch"},
        {"layout as number", replaced("geometry.layout", 4), "accepted"},
        {"ecu as array", replaced("ecu", json::array({1})), "Unrecognised engine config key: 'ecu'"},
        {"ecu values as text", replaced("ecu", json::parse(R"({"fuel": {"lambda_map": {"rpm_axis": [1, 2], "map_axis_kPa": [1, 2], "values": "flat"}}})")), "ECU: a value in the ecu section has the wrong kind"},
        {"huge integer", replaced("geometry.cylinders", 1e300), "geometry.cylinders must be a whole number"},
        {"deep objects", "{\"build_details\":" + deepObjects(100) + "}", "Engine configuration nests objects and arrays more than 64 levels deep"},
        {"deep arrays", deepArrays(100), "Engine configuration nests objects and arrays more than 64 levels deep"},
        {"very deep objects", "{\"build_details\":" + deepObjects(100000) + "}", "[Config] Parse failed"},
        {"very deep arrays", deepArrays(100000), "[Config] Parse failed"},
    };
    for (const auto& c : cases) {
        const std::string message = loadText(c.text);
        EXPECT_EQ(message.rfind(c.expectedStart, 0), 0u) << c.label << ": " << message.substr(0, 300);
    }
}

TEST(MalformedDocuments, NonFiniteNumbersSetInMemoryAreRefused) {
    for (const char* key : {"geometry.bore_mm", "fuel.density_kg_per_L", "operating_limits.idle_rpm",
                            "geometry.compression_ratio"}) {
        for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
            Config doc = validEngineDocument();
            doc.set(key, bad);
            EXPECT_THROW(EngineConfig{doc}, ConfigException) << key << " " << bad;
        }
    }
}

}  // namespace
