/*
 * Checks the table of engine defaults against the key reference in the user guide. The rows of its
 * Markdown tables become a map from key to the text of the third column, which is parsed into a
 * JSON value and compared with the same key in schema::keyDefaults(). The comparison starts from
 * the code's table, so a documented key without an entry there is no error.
 */
#include "core/engine/config/key_defaults.hpp"

#include "app/simulation_setup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace schema = velmok::core::engine::schema;
using json = nlohmann::json;

namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Key -> text of the Default column, for every row of the key reference.
std::map<std::string, std::string> documentedDefaults(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        // Dropping the leading bar makes the key cell number 0: "| `a.b` | number | 5 |" splits
        // into "`a.b`", "number" and "5".
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(trim(cell));
        if (cells.size() < 3) continue;
        const std::string& keyCell = cells[0];
        out[keyCell.substr(1, keyCell.find('`', 1) - 1)] = cells[2];
    }
    return out;
}

// The documented default as a value: "text", true/false, or the number it starts with.
std::optional<json> parsedDefault(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"') return json(text.substr(1, text.find('"', 1) - 1));
    if (text == "true" || text == "false") return json(text == "true");
    std::size_t used = 0;
    try {
        const double v = std::stod(text, &used);
        return json(v);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The Default column of the key reference says what the readers start from.
TEST(KeyDefaults, TheKeyReferenceStatesEachDefaultTheCodeUses) {
    const auto documented = documentedDefaults(std::string(VELMOK_SOURCE_DIR) + "/docs/user_guide/engine_configuration.md");
    // A file that cannot be opened yields an empty map, so this stops the test with one message
    // before the loop looks for a row.
    ASSERT_GT(documented.size(), 200u) << "the key reference's tables were not found";
    for (const auto& d : schema::keyDefaults()) {
        const std::string key(d.key);
        SCOPED_TRACE(key);
        const auto row = documented.find(key);
        ASSERT_NE(row, documented.end()) << "no row in the key reference";
        const auto stated = parsedDefault(row->second);
        ASSERT_TRUE(stated) << "default column \"" << row->second << "\" is not a value";
        // parsedDefault returns a number as a double, so numbers are compared as doubles within
        // gtest's few-ULP tolerance, while text and booleans must match exactly.
        if (d.value.is_number()) {
            ASSERT_TRUE(stated->is_number()) << row->second;
            EXPECT_DOUBLE_EQ(stated->get<double>(), d.value.get<double>()) << row->second;
        } else {
            EXPECT_EQ(*stated, d.value) << row->second;
        }
    }
}

TEST(KeyDefaults, TheHeadlessRunsStandardIsTheTablesDefault) {
    EXPECT_EQ(json(velmok::app::SimulationSetup{}.getCorrectionStandard()),
              schema::defaultOf("environment.correction_standard").value_or(json()));
    EXPECT_FALSE(schema::defaultOf("no.such.key"));
}
