#include "ui/tooltip_registry.hpp"

#include "ui/panels/config_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using velmok::ui::TooltipRegistry;

TEST(TooltipRegistry, OneBuiltInTableInItsOwnOrder) {
    TooltipRegistry& first = TooltipRegistry::instance();
    EXPECT_EQ(&first, &TooltipRegistry::instance());
    const auto& entries = first.entries();
    ASSERT_EQ(entries.size(), 28u);

    // Spot checks along the table: the editor fields first, then the set-up
    // dialog's, then the parts catalogue's.
    const std::vector<std::pair<std::size_t, std::string>> keyAt = {
        {0, "bore_mm"}, {1, "stroke_mm"}, {4, "fuel_type"}, {5, "displacement"}, {8, "simulation_mode"},
        {18, "rpm_start"}, {19, "rpm_end"}, {20, "part_block_id"}, {27, "part_intake_id"},
    };
    for (const auto& [index, key] : keyAt) {
        EXPECT_EQ(entries[index].key, key) << index;
    }
    EXPECT_EQ(entries[0].label, "Bore");
    EXPECT_EQ(entries[27].label, "Intake Manifold (Parts Catalog)");

    std::set<std::string> keys;
    for (const auto& e : entries) {
        EXPECT_FALSE(e.label.empty()) << e.key;
        EXPECT_FALSE(e.text.empty()) << e.key;
        EXPECT_NE(e.text.back(), '\n') << e.key;  // lines are separated, not terminated
        keys.insert(e.key);
    }
    EXPECT_EQ(keys.size(), entries.size());
}

TEST(TooltipRegistry, HelpTextsKeepTheirLinesAndUtf8) {
    const auto& entries = TooltipRegistry::instance().entries();
    const std::string emDash = "\xE2\x80\x94";
    EXPECT_EQ(entries[4].text.rfind("fuel.type " + emDash + " selects", 0), 0u);
    EXPECT_NE(entries[5].text.find("panel " + emDash + " edit"), std::string::npos);
    auto lines = [](const std::string& text) { return 1 + std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lines(entries[0].text), 3);  // bore: three lines
    EXPECT_EQ(lines(entries[4].text), 4);  // fuel type: four lines
    EXPECT_EQ(lines(entries[6].text), 1);
}

// The field reference tells what the fuel combo does: every fuel it offers is
// named, none is sent to the JSON.
TEST(TooltipRegistry, TheFuelHelpNamesEveryFuelTheComboOffers) {
    const std::string& text = TooltipRegistry::instance().entries()[4].text;
    for (const std::string& name : velmok::ui::panels::fuelPresetNames()) {
        EXPECT_NE(text.find(name), std::string::npos) << name << " in:\n" << text;
    }
    EXPECT_EQ(text.find("not the combo"), std::string::npos) << text;
}


// The user guide says how many entries the Field Reference holds and that
// the editor's other fields are explained by their own tooltips; a table
// that grows or shrinks must take the guide with it.
TEST(TooltipRegistry, TheUserGuideCountsTheFieldReferenceAsItIs) {
    std::ifstream in(std::string(VELMOK_SOURCE_DIR) + "/docs/user_guide/README.md");
    const std::string guide((std::istreambuf_iterator<char>(in)), {});
    const std::string said = "searchable list of " + std::to_string(TooltipRegistry::instance().entries().size()) +
                             " entries";
    EXPECT_NE(guide.find(said), std::string::npos) << "the guide should say: " << said;
    EXPECT_NE(guide.find("explained by their own tooltips"), std::string::npos);
}

}  // namespace
