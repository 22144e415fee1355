// Catalogue loading, display summaries, search, sort, filters and marks.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parts_browser_fixture.hpp"
#include "ui/parts/part_node.hpp"

namespace velmok::test {
namespace {

using ui::panels::PartNode;
using ui::panels::PartsFilterState;

// Looks a part up by category key and id, since ids repeat across categories: the seed has an
// engine "1" and a cylinder head "1". It uses find, not operator[], because the panel is const
// here and a category that failed to load must stay absent. The result is null when the key or id
// is missing; otherwise it points into the panel's own vector and must not be used once that list
// is rebuilt.
const PartNode* findNode(const ui::panels::PartsSelectionPanel& panel, const std::string& key, const std::string& id) {
    const auto it = panel.partsByCategory.find(key);
    if (it == panel.partsByCategory.end()) return nullptr;
    for (const auto& n : it->second) {
        if (n.id == id) return &n;
    }
    return nullptr;
}

// Writes the query as typing would, but rebuilds nothing: callers follow it with
// updateFilteredResults() or noteSearchEdit(). strncpy fills the rest with zeros, so a shorter
// query fully replaces a longer one. The last byte is left untouched, so the terminator of a query
// that fills the buffer relies on that byte already being zero.
void setSearch(ui::panels::PartsSelectionPanel& panel, const std::string& text) {
    std::strncpy(panel.searchBuffer.data(), text.c_str(), panel.searchBuffer.size() - 1);
}

TEST_F(PartsBrowserTest, SeedCatalogueLoadsEveryCategoryWithItsSummaryText) {
    auto& panel = makePanel();
    // Construction alone fills partsByCategory; the visible list stays empty until a category is
    // shown or a search runs.
    EXPECT_TRUE(panel.currentList.empty());
    EXPECT_EQ(panel.selectedIndex, -1);
    ASSERT_EQ(panel.partsByCategory.size(), 9u);
    EXPECT_EQ(panel.partsByCategory.at("ENGINES").size(), 15u);
    EXPECT_EQ(panel.partsByCategory.at("CAMSHAFTS").size(), 14u);
    EXPECT_EQ(panel.partsByCategory.at("SUPERCHARGERS").size(), 12u);

    // A null name or a negative price means that the row does not check that field. Zero could not
    // serve as the price marker, because a part without a new price really carries 0.
    struct Case {
        const char* key;
        const char* id;
        const char* name;
        const char* specs;
        float price;
    };
    // Displacements by hand: 101.6^2 * pi/4 * 88.4 / 1000 * 8 = 5733.4 cc; 86^3 * pi/4 / 1000 * 4 = 1998.3 cc.
    const Case cases[] = {
        {"ENGINES", "8", "Ridgeway Speed Parts RS350 5.7 V8 Iron", "8-cyl v8 5733cc", 2600.0f},
        {"ENGINES", "1", "Korvath Motorworks KR20 Alloy 2.0 I4", "4-cyl inline_4 1998cc", 3200.0f},
        {"CAMSHAFTS", "3", "Almeda Racing Components AX Stage 2 Roller", "228/236 @0.050, 15.2 mm lift, 113 LSA", -1},
        {"SUPERCHARGERS", "3", "Pellaton Blower Co. PR-112 Roots", "roots, 112 ci", 2900.0f},
        {"SUPERCHARGERS", "9", "Halvorsen Performance HC-1 Centrifugal", "centrifugal", 3300.0f},
        {"CYLINDER_HEADS", "1", "Korvath Motorworks KR20 DOHC 4V Head", "", -1},
        {"TURBOCHARGERS", "1", nullptr, "", -1},
        {"INTAKE_MANIFOLDS", "1", nullptr, "", -1},
        {"PISTONS", "1", nullptr, "piston", -1},
        {"CONNECTING_RODS", "1", nullptr, "con-rod", -1},
        {"CRANKSHAFTS", "1", nullptr, "crankshaft", -1},
    };
    for (const auto& c : cases) {
        const PartNode* node = findNode(panel, c.key, c.id);
        // Stops the test here, since the checks below dereference the node.
        ASSERT_NE(node, nullptr) << c.key << " #" << c.id;
        EXPECT_EQ(node->category, c.key);
        EXPECT_EQ(node->specs, c.specs) << c.key;
        if (c.name) {
            EXPECT_EQ(node->name, c.name);
        }
        if (c.price >= 0) {
            EXPECT_EQ(node->price, c.price);
        }
        EXPECT_FALSE(node->favorite);
    }
    // Read once at construction, in the catalogue's name order.
    ASSERT_EQ(panel.manufacturerNames.size(), 12u);
    // is_sorted compares bytes, so this also holds the seed's maker names to an order in which the
    // catalogue's sorting and plain byte order agree.
    EXPECT_TRUE(std::is_sorted(panel.manufacturerNames.begin(), panel.manufacturerNames.end()));
    EXPECT_EQ(panel.manufacturerNames.front(), "Almeda Racing Components");
}

TEST_F(PartsBrowserTest, OddRecordsGetTheNamingAndPriceRules) {
    // Block 101: no maker and no model; 102: model only; 103: used price only and
    // a layout the catalogue does not know; 104: 999.97 cc, which must not round up.
    openCatalogue(R"sql(
        INSERT INTO engine_blocks (id, manufacturer_id, model, bore, stroke, cylinder_count, configuration, price_used)
        VALUES (101, NULL, '', 86.0, 86.0, 4, 'inline_4', NULL),
               (102, NULL, 'X', 86.0, 86.0, 4, 'inline_4', NULL),
               (103, 1, 'Odd', 86.0, 86.0, 4, 'radial_9', 500.0),
               (104, 1, 'Tiny', 100.0, 127.32, 1, 'inline_3', NULL);
        INSERT INTO superchargers (id, manufacturer_id, model, type, displacement_ci) VALUES (101, 1, 'Mystery', 'vane', 0.5);
    )sql");
    // The edited catalogue has to be opened before this call: makePanel() opens the plain seed
    // only when no catalogue is open yet, and the panel reads its parts while it is constructed.
    auto& panel = makePanel();
    EXPECT_EQ(findNode(panel, "ENGINES", "101")->name, "(unknown)");
    // A name is maker, blank, model. With no maker the blank stays in front, and only when the
    // model is empty too does "(unknown)" take its place.
    EXPECT_EQ(findNode(panel, "ENGINES", "102")->name, " X");
    EXPECT_EQ(findNode(panel, "ENGINES", "102")->manufacturer, "");
    const PartNode* odd = findNode(panel, "ENGINES", "103");
    // The used price of 500 does not stand in for the missing new price; without a price bound,
    // price stays 0.
    EXPECT_EQ(odd->price, 0.0f);
    EXPECT_EQ(odd->specs, "4-cyl unknown 1998cc");
    // The cylinder count and the layout are printed independently, so one cylinder beside inline_3
    // is passed through as stored.
    EXPECT_EQ(findNode(panel, "ENGINES", "104")->specs, "1-cyl inline_3 999cc");
    // A fractional displacement keeps its decimal, while the seed's whole 112 prints without one.
    EXPECT_EQ(findNode(panel, "SUPERCHARGERS", "101")->specs, "unknown, 0.5 ci");
}

TEST_F(PartsBrowserTest, AFailingCategoryIsLoggedOnceAndLeftOutWhileTheOthersLoad) {
    // Two different kinds of nothing: dropping the view makes the piston query fail, while
    // deleting the rows lets the turbocharger query succeed with no results. The first must leave
    // the key out of the map, the second must keep it with an empty vector.
    openCatalogue("DROP VIEW v_pistons_full; DELETE FROM turbochargers;");
    ::testing::internal::CaptureStderr();
    // Loading happens in the panel's constructor, so the capture of stderr has to be running
    // before this line.
    auto& panel = makePanel();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(panel.partsByCategory.count("PISTONS"), 0u);
    ASSERT_EQ(panel.partsByCategory.count("TURBOCHARGERS"), 1u);
    EXPECT_TRUE(panel.partsByCategory.at("TURBOCHARGERS").empty());
    EXPECT_EQ(panel.partsByCategory.size(), 8u);
    // The line names the category and SQLite's reason.
    const std::string line = "[WARN][parts] failed to load a parts category from the database (PISTONS: ";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("no such table: v_pistons_full)\n"), std::string::npos) << log;
    // The first and last occurrence coincide only if the line appears once. The check above rules
    // out the case where both searches find nothing and compare equal.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "one warning only";
    EXPECT_NE(panel.catalogueProblem.find("no such table: v_pistons_full"), std::string::npos);

    // The category tree's click shows the empty category as an empty list.
    panel.showCategory("PISTONS");
    EXPECT_TRUE(panel.currentList.empty());
}

TEST_F(PartsBrowserTest, SearchMatchesNameMakerAndKeyWithoutRegardToAsciiCase) {
    auto& panel = makePanel();
    const std::size_t heads = panel.partsByCategory.at("CYLINDER_HEADS").size();
    // The word is found through the category key CYLINDER_HEADS. The count must equal the whole
    // category, so this also fails if a seed part of another category has "heads" in its name or
    // maker.
    for (const char* query : {"heads", "HEADS", "hEaDs"}) {
        setSearch(panel, query);
        panel.updateFilteredResults();
        EXPECT_EQ(panel.currentList.size(), heads) << query;
        for (const auto& n : panel.currentList) EXPECT_EQ(n.category, "CYLINDER_HEADS");
    }
    // The tree's label is not the key: no underscore, no match through it.
    setSearch(panel, "Cyl Heads");
    panel.updateFilteredResults();
    EXPECT_TRUE(panel.currentList.empty());

    // Blanks are part of the query; an empty query lists everything.
    setSearch(panel, " korvath");
    panel.updateFilteredResults();
    EXPECT_TRUE(panel.currentList.empty());
    panel.searchBuffer.fill('\0');
    panel.updateFilteredResults();
    std::size_t all = 0;
    for (const auto& [key, nodes] : panel.partsByCategory) all += nodes.size();
    EXPECT_EQ(panel.currentList.size(), all);
}

TEST(PartSearch, Utf8BytesCompareExactlyWhileAsciiLettersIgnoreCase) {
    PartNode node;
    // A hex escape in a literal runs on for as long as hex digits follow. The letters after these
    // escapes, r and T, are not hex digits; one from a to f would be swallowed into the escape.
    node.name = "Mot\xC3\xB6rhead M\xC3\x96TOR";  // o-umlaut small, then capital
    node.category = "PISTONS";
    EXPECT_TRUE(ui::panels::partMatchesSearch(node, "MOT\xC3\xB6RHEAD"));
    EXPECT_TRUE(ui::panels::partMatchesSearch(node, "m\xC3\x96tor"));
    // Capital and small umlaut differ in their bytes; only ASCII folds.
    EXPECT_FALSE(ui::panels::partMatchesSearch(node, "MOT\xC3\x96RHEAD"));
    // The byte 0xFF occurs in no valid UTF-8 text, so it must match nothing; as a plain char it
    // can also be negative, which the case folding has to cope with.
    EXPECT_FALSE(ui::panels::partMatchesSearch(node, "\xFF"));
}

TEST_F(PartsBrowserTest, SearchRebuildsOnlyAfterTheDebounceSinceTheLastKeystroke) {
    auto& panel = makePanel();
    using namespace std::chrono;
    auto now = ui::panels::PartsSelectionPanel::Clock::time_point{} + hours(1);
    // The lambda holds now by reference, so each += below moves the panel's clock without any real
    // waiting. The variable must outlive every call that reads the clock.
    panel.searchClock = [&now] { return now; };

    setSearch(panel, "heads");
    panel.noteSearchEdit();
    now += milliseconds(150);
    setSearch(panel, "heads!");  // typed and removed again within the window
    panel.noteSearchEdit();
    setSearch(panel, "heads");
    panel.searchBuffer[5] = '\0';
    panel.noteSearchEdit();
    // The last edit was at 150 ms, so this is one nanosecond short of 200 ms after it. Counted
    // from the first edit it would already be almost 350 ms, so a timer that did not restart on
    // each keystroke would fire here and fail the test.
    now += nanoseconds(199'999'999);
    EXPECT_FALSE(panel.pollSearchDebounce());
    EXPECT_TRUE(panel.currentList.empty());
    // Exactly 200 ms have now passed, and the limit is inclusive: the poll rebuilds the list and
    // clears searchPending.
    now += nanoseconds(1);
    EXPECT_TRUE(panel.pollSearchDebounce());
    EXPECT_EQ(panel.currentList.size(), panel.partsByCategory.at("CYLINDER_HEADS").size());
    EXPECT_FALSE(panel.searchPending);
    now += seconds(5);
    EXPECT_FALSE(panel.pollSearchDebounce()) << "one rebuild per burst of typing";
}

TEST(PartSort, PriceOrderPutsUnpricedFirstAndPopularOrdersKeyThenNameAsBytes) {
    const auto node = [](const char* category, const char* name, float price) {
        PartNode n;
        n.category = category;
        n.name = name;
        n.price = price;
        return n;
    };
    std::vector<PartNode> nodes{node("PISTONS", "b", 300.0f), node("CAMSHAFTS", "apple", 0.0f),
                                node("CAMSHAFTS", "Zeta", 120.0f), node("PISTONS", "a", 99.5f)};
    // Mode 0 sorts by price, lowest first. Unpriced parts carry 0 and so come before the priced
    // ones.
    ui::panels::sortPartNodes(nodes, 0);
    std::vector<float> prices;
    for (const auto& n : nodes) prices.push_back(n.price);
    EXPECT_EQ(prices, (std::vector<float>{0.0f, 99.5f, 120.0f, 300.0f}));

    // Mode 1 sorts by category key, then name. Bytes are compared, so "Zeta" precedes "apple":
    // capital Z is 0x5A, small a is 0x61.
    ui::panels::sortPartNodes(nodes, 1);
    std::vector<std::string> order;
    for (const auto& n : nodes) order.push_back(n.category + "/" + n.name);
    EXPECT_EQ(order, (std::vector<std::string>{"CAMSHAFTS/Zeta", "CAMSHAFTS/apple", "PISTONS/a", "PISTONS/b"}));
}

TEST_F(PartsBrowserTest, CategoryClickIgnoresTheSearchAndKeepsTheSortMode) {
    auto& panel = makePanel();
    // The query stays in the buffer while the category is shown. If it were applied to ENGINES,
    // the list would not hold all 15 engines.
    setSearch(panel, "heads");
    panel.setSortMode(0);
    panel.showCategory("ENGINES");
    ASSERT_EQ(panel.currentList.size(), 15u);
    EXPECT_TRUE(std::is_sorted(panel.currentList.begin(), panel.currentList.end(),
                               [](const PartNode& a, const PartNode& b) { return a.price < b.price; }));
}

TEST(PartFilterMapping, EachFieldReachesOnlyItsCategories) {
    struct Case {
        const char* what;
        void (*set)(PartsFilterState&);
        // Expected keys must be written in the order of kCategoryKeys, because the loop below
        // collects them in that order and the vectors are compared element by element.
        std::vector<std::string> filtered;
    };
    const std::vector<std::string> all(ui::panels::kCategoryKeys.begin(), ui::panels::kCategoryKeys.end());
    const Case cases[] = {
        {"bore", [](PartsFilterState& s) { s.minBore = 100.0f; }, {"ENGINES"}},
        {"stroke", [](PartsFilterState& s) { s.maxStroke = 90.0f; }, {"ENGINES", "CRANKSHAFTS"}},
        {"cylinders", [](PartsFilterState& s) { s.cylinders = 8; }, {"ENGINES", "CRANKSHAFTS"}},
        {"duration", [](PartsFilterState& s) { s.minDuration = 220.0f; }, {"CAMSHAFTS"}},
        {"valves", [](PartsFilterState& s) { s.valvesPerCylinder = 4; }, {"CYLINDER_HEADS"}},
        {"rod", [](PartsFilterState& s) { s.minRodLength = 140.0f; }, {"CONNECTING_RODS"}},
        {"piston bore", [](PartsFilterState& s) { s.maxPistonBore = 90.0f; }, {"PISTONS"}},
        {"boost", [](PartsFilterState& s) { s.minBoostPsi = 10.0f; }, {"TURBOCHARGERS"}},
        {"maker", [](PartsFilterState& s) { s.manufacturer = "Vantor Forge"; }, all},
        {"price", [](PartsFilterState& s) { s.maxPrice = 500.0f; }, all},
        {"negative", [](PartsFilterState& s) { s.minPrice = -5.0f; s.minBore = -1.0f; }, {}},
    };
    for (const auto& c : cases) {
        PartsFilterState state;
        c.set(state);
        std::vector<std::string> filtered;
        for (const auto& key : all) {
            // A category untouched by the criteria yields no filter at all rather than an empty
            // one. The "negative" case shows that a bound below zero counts as not set, so no
            // category gets a filter.
            if (ui::panels::filterForCategory(state, key)) filtered.push_back(key);
        }
        EXPECT_EQ(filtered, c.filtered) << c.what;
    }
    PartsFilterState state;
    state.minDisplacementCc = 5000.0f;
    state.cylinders = 8;
    const auto f = ui::panels::filterForCategory(state, "ENGINES");
    ASSERT_TRUE(f);
    // The bound stays in cubic centimetres at this stage.
    EXPECT_EQ(f->minDisplacement, 5000.0);  // the catalogue query binds it as 5.0 L
    EXPECT_EQ(f->cylinderCount, 8);
    // Neither displacement nor cylinder count reaches superchargers, even though both are set.
    EXPECT_FALSE(ui::panels::filterForCategory(state, "SUPERCHARGERS"));
}

TEST_F(PartsBrowserTest, ApplyFiltersRereadsTheCatalogueAndKeepsSelectionAndMarks) {
    auto& panel = makePanel();
    panel.showCategory("PISTONS");
    panel.selectRow(2);
    // A copy, because applyFilters() rebuilds the lists and the panel's own selection is what the
    // test compares against it afterwards.
    const PartNode chosen = panel.selectedPart;
    panel.toggleCompareMark(chosen.id, chosen.category);

    panel.filterState.minDisplacementCc = 5000.0f;
    panel.applyFilters();
    EXPECT_TRUE(panel.filtersActive);
    // Every engine listed is at least 5.0 L by its own summary, and the cut is real.
    const auto& engines = panel.partsByCategory.at("ENGINES");
    ASSERT_FALSE(engines.empty());
    EXPECT_LT(engines.size(), 15u);
    for (const auto& e : engines) {
        // Takes the text after the last blank, so "8-cyl v8 5733cc" gives "5733cc", and stoi stops
        // at the first c with 5733.
        const auto cc = std::stoi(e.specs.substr(e.specs.rfind(' ') + 1));
        // The summary drops fractions of a cubic centimetre, so the check leaves one below the
        // 5000 bound.
        EXPECT_GE(cc, 4999) << e.name;
    }
    // Pistons have no displacement, so the bound must not remove any of the 15.
    EXPECT_EQ(panel.partsByCategory.at("PISTONS").size(), 15u);
    // The list now holds matches from every category, not the one clicked before.
    EXPECT_GT(panel.currentList.size(), 15u);
    // Must stop the test on -1, since the index is cast to an unsigned type below.
    ASSERT_GE(panel.selectedIndex, 0) << "the chosen piston is still listed";
    EXPECT_EQ(panel.currentList[static_cast<std::size_t>(panel.selectedIndex)].id, chosen.id);
    EXPECT_EQ(panel.selectedPart.id, chosen.id);
    EXPECT_EQ(panel.compareMarks.size(), 1u);

    // Starts from a fresh state so that the 5000 cc bound does not linger; the full 15 engines
    // below can then only mean that the negative price was ignored.
    panel.filterState = PartsFilterState{};
    panel.filterState.minPrice = -5.0f;
    panel.applyFilters();
    EXPECT_TRUE(panel.filtersActive) << "the header says active though no criterion is sent";
    EXPECT_EQ(panel.partsByCategory.at("ENGINES").size(), 15u);
    panel.resetFilters();
    EXPECT_FALSE(panel.filtersActive);
    EXPECT_EQ(panel.filterState.minPrice, 0.0f);
}

TEST(CompareMarks, MarkRules) {
    using ui::panels::CompareMark;
    struct Step {
        const char* id;
        const char* key;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Order counts: the marks are compared as a vector, in the order in which they were set.
        std::vector<CompareMark> expected;
    };
    const Case cases[] = {
        {"a fourth of one kind is refused",
         {{"1", "CAMSHAFTS"}, {"2", "CAMSHAFTS"}, {"3", "CAMSHAFTS"}, {"4", "CAMSHAFTS"}},
         {{"1", "CAMSHAFTS"}, {"2", "CAMSHAFTS"}, {"3", "CAMSHAFTS"}}},
        {"another category starts a new set",
         {{"1", "CAMSHAFTS"}, {"2", "CAMSHAFTS"}, {"3", "CAMSHAFTS"}, {"7", "PISTONS"}},
         {{"7", "PISTONS"}}},
        {"unmarking the middle keeps the order",
         {{"1", "CAMSHAFTS"}, {"2", "CAMSHAFTS"}, {"3", "CAMSHAFTS"}, {"2", "CAMSHAFTS"}},
         {{"1", "CAMSHAFTS"}, {"3", "CAMSHAFTS"}}},
        {"same id in another category is another part", {{"5", "CAMSHAFTS"}, {"5", "PISTONS"}}, {{"5", "PISTONS"}}},
    };
    for (const auto& c : cases) {
        std::vector<CompareMark> marks;
        // Runs the steps on one growing set. A mark is the pair of id and category key, so
        // repeating a pair removes it, a fourth part of the same category changes nothing, and a
        // part of another category replaces the whole set.
        for (const auto& s : c.steps) ui::panels::toggleCompareMark(marks, s.id, s.key);
        EXPECT_EQ(marks, c.expected) << c.what;
    }
    std::vector<CompareMark> marks;
    ui::panels::toggleCompareMark(marks, "5", "CAMSHAFTS");
    EXPECT_TRUE(ui::panels::isCompareMarked(marks, "5", "CAMSHAFTS"));
    EXPECT_FALSE(ui::panels::isCompareMarked(marks, "5", "PISTONS"));
}

TEST(PartRowLabel, MakerInBracketsAndWholeDollars) {
    const auto node = [](const char* maker, const char* name, float price) {
        PartNode n;
        n.manufacturer = maker;
        n.name = name;
        n.price = price;
        return n;
    };
    EXPECT_EQ(ui::panels::partRowLabel(node("Acme", "Acme X1", 0.0f)), "[Acme] Acme X1");
    EXPECT_EQ(ui::panels::partRowLabel(node("Acme", "Acme X1", 99.5f)), "[Acme] Acme X1 $99");
    // Cents are cut off, not rounded: 99.99 shows as $99, just like 99.5. A price of 0 leaves the
    // dollar part out altogether.
    EXPECT_EQ(ui::panels::partRowLabel(node("Acme", "Acme X1", 99.99f)), "[Acme] Acme X1 $99");
    // An empty maker drops the brackets too, and the blank that starts such a name is kept.
    EXPECT_EQ(ui::panels::partRowLabel(node("", " X1", 18500.0f)), " X1 $18500");
    // Percent signs in catalogue text must come out unchanged, which fails if the label is ever
    // used as a format string.
    EXPECT_EQ(ui::panels::partRowLabel(node("%s%n", "%s%n", 0.0f)), "[%s%n] %s%n");
}

// A price bound admits a part on its new or its used price; the row shows the
// price that met every bound, the used one marked as such.
TEST(PartRowPrice, ARowLetInByItsUsedPriceShowsThatPrice) {
    struct Case {
        const char* what;
        float newPrice, usedPrice;
        // Zero means no bound here, just as a zero price above means that the part has none.
        double minPrice, maxPrice;
        const char* shown;
    };
    const Case cases[] = {
        {"no bound: the new price", 520.0f, 450.0f, 0.0, 0.0, "$520"},
        {"new price meets the bound", 480.0f, 300.0f, 0.0, 500.0, "$480"},
        {"new price above the maximum", 520.0f, 450.0f, 0.0, 500.0, "$450 used"},
        {"new price below the minimum", 90.0f, 150.0f, 100.0, 0.0, "$150 used"},
        {"no new price at all", 0.0f, 450.0f, 0.0, 500.0, "$450 used"},
        {"used price misses the other bound", 520.0f, 80.0f, 100.0, 500.0, "$520"},
        {"no used price", 520.0f, 0.0f, 0.0, 500.0, "$520"},
    };
    for (const auto& c : cases) {
        PartNode node;
        node.price = c.newPrice;
        node.usedPrice = c.usedPrice;
        // Has to run before partRowPrice(), which shows the price chosen here. With 520 new, 450
        // used and a maximum of 500, only the used price fits, giving "$450 used". With 80 used
        // and bounds of 100 to 500 neither price fits, and the row falls back to the new one,
        // "$520".
        ui::panels::notePriceThatMatched(node, c.minPrice, c.maxPrice);
        EXPECT_EQ(ui::panels::partRowPrice(node), c.shown) << c.what;
    }
}

// Under a maximum price every camshaft row shows a price within it.
TEST_F(PartsBrowserTest, UnderAMaximumPriceEveryRowShowsAPriceWithinIt) {
    auto& panel = makePanel();
    panel.filterState.maxPrice = 500.0f;
    panel.applyFilters();
    // Applying the filters lists matches from all categories, so the view is narrowed to camshafts
    // afterwards; they come from the already filtered catalogue.
    panel.showCategory("CAMSHAFTS");
    ASSERT_FALSE(panel.currentList.empty());
    int used = 0;
    for (const PartNode& row : panel.currentList) {
        const std::string price = ui::panels::partRowPrice(row);
        // Searching backwards from position 0 tests whether the text starts with a dollar sign. It
        // stops the test on a row without a price, whose text the next line could not parse.
        ASSERT_EQ(price.rfind('$', 0), 0u) << row.name;
        // stod stops at the blank, so "$450 used" is read as 450.
        EXPECT_LE(std::stod(price.substr(1)), 500.0) << row.name << ": " << price;
        used += row.showsUsedPrice ? 1 : 0;
    }
    // Without at least one such row the loop would pass without ever trying the used-price path.
    EXPECT_GT(used, 0) << "the seed holds cams over $500 new that are under it used";
}

}  // namespace
}  // namespace velmok::test
