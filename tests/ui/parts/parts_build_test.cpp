// The build: one part per category, its cost and its change notifications.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parts_browser_fixture.hpp"

namespace velmok::test {
namespace {

// Flattens the build into "CATEGORY#id" strings in stored order, so one vector comparison checks
// which parts are in, which part holds a category and where it sits. An empty build gives an empty
// vector.
std::vector<std::string> buildOrder(const ui::panels::PartsSelectionPanel& panel) {
    std::vector<std::string> order;
    for (const auto& p : panel.buildParts) order.push_back(p.category + "#" + p.part_id);
    return order;
}

TEST_F(PartsBrowserTest, BuildKeepsOnePartPerCategoryAndCountsItsChanges) {
    auto& panel = makePanel();
    int changes = 0;
    panel.onChange = [&changes] { ++changes; };
    // Steps run in sequence on one panel, so each expected order is the state left by all the
    // steps before it. Inserting or moving a step changes what the later rows must expect.
    struct Step {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing; one that captured
        // would not convert to it.
        void (*act)(ui::panels::PartsSelectionPanel&);
        int notifications;
        std::vector<std::string> order;
    };
    // Adding to an occupied category expects two notifications, one for the removal and one for
    // the add. The id 999 shows the removal half alone: ENGINES#2 goes, nothing takes its place,
    // and the count is 1.
    const Step steps[] = {
        {"add to a free category", [](auto& p) { p.addPartToBuild("1", "ENGINES"); }, 1, {"ENGINES#1"}},
        {"another category", [](auto& p) { p.addPartToBuild("3", "CAMSHAFTS"); }, 1, {"ENGINES#1", "CAMSHAFTS#3"}},
        {"replace moves to the end", [](auto& p) { p.addPartToBuild("2", "ENGINES"); }, 2,
         {"CAMSHAFTS#3", "ENGINES#2"}},
        {"the same part again moves it", [](auto& p) { p.addPartToBuild("3", "CAMSHAFTS"); }, 2,
         {"ENGINES#2", "CAMSHAFTS#3"}},
        {"an unknown id only removes", [](auto& p) { p.addPartToBuild("999", "ENGINES"); }, 1, {"CAMSHAFTS#3"}},
        {"an unknown category adds nothing", [](auto& p) { p.addPartToBuild("1", "WHEELS"); }, 0, {"CAMSHAFTS#3"}},
        {"removing an absent category", [](auto& p) { p.removePartFromBuild("PISTONS"); }, 0, {"CAMSHAFTS#3"}},
        {"clear", [](auto& p) { p.clearBuild(); }, 1, {}},
        {"clear when empty still notifies", [](auto& p) { p.clearBuild(); }, 1, {}},
    };
    for (const auto& s : steps) {
        // Cleared before each act, so the count belongs to that step alone.
        changes = 0;
        s.act(panel);
        EXPECT_EQ(changes, s.notifications) << s.what;
        EXPECT_EQ(buildOrder(panel), s.order) << s.what;
    }
    EXPECT_EQ(panel.buildCost, 0.0f);
}

TEST_F(PartsBrowserTest, BuildCostIsTheSinglePrecisionSumOfTheCopiedPrices) {
    auto& panel = makePanel();
    panel.addPartToBuild("8", "ENGINES");      // 2600
    panel.addPartToBuild("3", "SUPERCHARGERS");  // 2900
    const auto& build = panel.buildParts;
    ASSERT_EQ(build.size(), 2u);
    // Name and specs are read from the build's own entry, which carries a copy of the catalogue
    // text.
    EXPECT_EQ(build[0].name, "Ridgeway Speed Parts RS350 5.7 V8 Iron");
    EXPECT_EQ(build[0].specs, "8-cyl v8 5733cc");
    EXPECT_EQ(panel.buildCost, 5500.0f);
    // A reload under filters leaves the build as it was.
    panel.filterState.maxPrice = 1.0f;
    panel.applyFilters();
    EXPECT_EQ(panel.buildParts.size(), 2u);
    EXPECT_EQ(panel.buildCost, 5500.0f);
    panel.removePartFromBuild("ENGINES");
    EXPECT_EQ(panel.buildCost, 2900.0f);

    std::vector<ui::panels::SelectedBuildPart> parts(3);
    parts[0].cost = 16777216.0f;  // 2^24: adding 1 in float is lost, order matters
    parts[1].cost = 1.0f;
    parts[2].cost = 1.0f;
    // The sum runs front to back in float: 16777216 + 1 rounds back to 16777216, and so does the
    // second 1. Summing in double, or starting from the small costs, would give 16777218.
    EXPECT_EQ(ui::panels::buildCostOf(parts), 16777216.0f);
}

// The cost line names the price it sums, and the parts it could not count:
// a row let in by its used price is still costed at its new one.
TEST(BuildCostText, SaysWhichPriceItCountsAndWhatItLeftOut) {
    using ui::panels::buildCostText;
    // The third part keeps its default cost, which the text counts as having no new price. Passing
    // all three therefore reports 1 part left out, and zeroing parts[0] below makes it 2 and
    // switches to the plural.
    std::vector<ui::panels::SelectedBuildPart> parts(3);
    parts[0].cost = 2600.0f;
    parts[1].cost = 2900.0f;
    EXPECT_EQ(buildCostText({}, 0.0f), "Est. Cost (new prices):  $0");
    EXPECT_EQ(buildCostText({parts[0], parts[1]}, 5500.0f), "Est. Cost (new prices):  $5500");
    EXPECT_EQ(buildCostText(parts, 5500.0f), "Est. Cost (new prices):  $5500 (1 part without a new price not counted)");
    parts[0].cost = 0.0f;
    EXPECT_EQ(buildCostText(parts, 2900.0f), "Est. Cost (new prices):  $2900 (2 parts without a new price not counted)");
}

}  // namespace
}  // namespace velmok::test
