/*
 * Checks how a crankshaft record is read from a row, bound to an insert, carried through JSON and
 * validated. The first test follows one object, read from a row full of NULLs, through validation,
 * JSON and parameter binding, so its later expectations depend on the values read at its start.
 * The other tests cover the JSON round trip with its type rules, and the limits of each validated
 * field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/crankshaft.hpp"

namespace velmok::database {
namespace {

// The fixed part ends with a comma, so the caller must supply the remaining columns with their
// aliases: stroke, firing_order, internal_balance and external_balance.
std::string crankRow(const std::string& own) {
    return "SELECT 2 AS id, 'Maker' AS manufacturer_name, 'C' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, 'ignored' AS part_number, 86.0 AS main_journal_diameter, "
           "48.0 AS rod_journal_diameter, 4 AS cylinder_count, 5 AS main_bearing_count, NULL AS main_journal_width, "
           "NULL AS rod_journal_width, NULL AS balance_factor, NULL AS bobweight, NULL AS max_rpm_rating, "
           "NULL AS max_horsepower_rating, NULL AS counterweight_config, NULL AS heat_treatment, " + own;
}

TEST(CrankshaftTest, NullRulesAndBalanceFlags) {
    Crankshaft crank;
    // The flag value 2 is deliberate: it must read as true, so a comparison with 1 would break
    // this test. A NULL flag reads as false.
    crank.fromRow(testing::rowOf(crankRow("NULL AS stroke, NULL AS firing_order, 2 AS internal_balance, "
                                          "NULL AS external_balance")));
    // A NULL stroke does not throw. It becomes 0.0, which validate() then reports as the only
    // error of this row.
    EXPECT_EQ(crank.stroke, 0.0);
    EXPECT_EQ(crank.firing_order, "");
    EXPECT_TRUE(crank.internal_balance);
    EXPECT_FALSE(crank.external_balance);
    EXPECT_EQ(crank.balanceTypeString(), "Internal");
    EXPECT_EQ(crank.validate(), std::vector<std::string>{"Stroke must be positive"});
    const nlohmann::json j = crank.toJson();
    EXPECT_EQ(j.at("firing_order"), "");
    EXPECT_EQ(j.at("balance_type"), "Internal");
    EXPECT_FALSE(j.contains("max_rpm_rating"));
    EXPECT_FALSE(j.contains("part_number"));

    Database db(":memory:");
    // No table is needed, as the statement just hands chosen parameters back. Binding starts at 1,
    // so ?11 is the eleventh bound value, the firing order. Its typeof is read because that tells
    // empty text from NULL.
    auto stmt = db.getStatement("SELECT typeof(?11) AS fo, ?3 AS pn, ?14 AS ib");
    crank.bindInsertParameters(*stmt, 1);
    ASSERT_TRUE(stmt->step());
    EXPECT_EQ(stmt->currentRow().getString("fo"), "text");  // empty text, not NULL
    EXPECT_EQ(stmt->currentRow().getString("pn"), "C");      // the model stands in for the part number
    // The column held 2, but the field is a flag, so it is bound as 1.
    EXPECT_EQ(stmt->currentRow().getInt("ib"), 1);

    Crankshaft both;
    // Starting from both flags set and clearing one at a time walks through the remaining
    // combinations: both, external alone, neither.
    both.internal_balance = both.external_balance = true;
    EXPECT_EQ(both.balanceTypeString(), "Internal and External");
    both.internal_balance = false;
    EXPECT_EQ(both.balanceTypeString(), "External");
    both.external_balance = false;
    EXPECT_EQ(both.balanceTypeString(), "Unknown");
}

TEST(CrankshaftTest, JsonRoundTripAndTypeRules) {
    Crankshaft crank;
    crank.fromRow(testing::rowOf(crankRow("88.4 AS stroke, '1-8-4-3-6-5-7-2' AS firing_order, 1 AS "
                                          "internal_balance, 0 AS external_balance")));
    // The row leaves this rating NULL, so it is set by hand to take an optional value through the
    // round trip as well.
    crank.max_rpm_rating = 6500;
    const nlohmann::json j = crank.toJson();
    Crankshaft back;
    back.fromJson(j);
    EXPECT_EQ(back.toJson(), j);
    // Equal JSON alone would also pass if toJson left the firing order out, so the field is
    // checked directly.
    EXPECT_EQ(back.firing_order, "1-8-4-3-6-5-7-2");

    // JSON is stricter than a row here: a number is not accepted for a flag, whereas the column
    // value 2 was read as true.
    EXPECT_THROW(back.fromJson({{"internal_balance", 1}}), nlohmann::json::type_error);
    // A fractional number is cut, not rounded, so 8.9 gives 8, and null for the optional bobweight
    // is accepted without an exception.
    back.fromJson({{"cylinder_count", 8.9}, {"bobweight", nullptr}});
    EXPECT_EQ(back.cylinder_count, 8);
}

TEST(CrankshaftTest, ValidationBounds) {
    Crankshaft valid;
    valid.manufacturer = "M";
    valid.model = "C";
    valid.stroke = 86;
    valid.main_journal_diameter = 55;
    valid.rod_journal_diameter = 48;
    valid.cylinder_count = 4;
    valid.main_bearing_count = 5;
    ASSERT_TRUE(valid.validate().empty());
    // Limits are inclusive: 16 cylinders pass and 17 fail. Zero is treated differently by field: a
    // balance factor of 0 is valid, while a bobweight or journal width of 0 is an error even
    // though both may be left unset. The main bearing count has no upper limit at 40.
    testing::expectValidation(valid, {
        {[](Crankshaft& c) { c.stroke = 39; }, {"Stroke must be between 40mm and 200mm"}},
        {[](Crankshaft& c) { c.main_journal_diameter = 0; }, {"Main journal diameter must be positive"}},
        {[](Crankshaft& c) { c.main_journal_diameter = 100.5; },
         {"Main journal diameter must be between 30mm and 100mm"}},
        {[](Crankshaft& c) { c.rod_journal_diameter = 24; }, {"Rod journal diameter must be between 25mm and 80mm"}},
        {[](Crankshaft& c) { c.cylinder_count = 16; }, {}},
        {[](Crankshaft& c) { c.cylinder_count = 17; }, {"Cylinder count must be between 1 and 16"}},
        {[](Crankshaft& c) { c.cylinder_count = 0; }, {"Cylinder count must be positive"}},
        {[](Crankshaft& c) { c.main_bearing_count = 0; }, {"Main bearing count must be positive"}},
        {[](Crankshaft& c) { c.main_bearing_count = 40; }, {}},
        {[](Crankshaft& c) { c.main_journal_width = 0; }, {"Main journal width must be positive if specified"}},
        {[](Crankshaft& c) { c.rod_journal_width = -1; }, {"Rod journal width must be positive if specified"}},
        {[](Crankshaft& c) { c.balance_factor = 0; }, {}},
        {[](Crankshaft& c) { c.balance_factor = 100; }, {}},
        {[](Crankshaft& c) { c.balance_factor = -1; }, {"Balance factor must be between 0% and 100% if specified"}},
        {[](Crankshaft& c) { c.balance_factor = 100.5; }, {"Balance factor must be between 0% and 100% if specified"}},
        {[](Crankshaft& c) { c.bobweight = 0; }, {"Bobweight must be positive if specified"}},
        {[](Crankshaft& c) { c.max_rpm_rating = 0; }, {"Maximum RPM rating must be positive if specified"}},
        {[](Crankshaft& c) { c.max_horsepower_rating = -5; },
         {"Maximum horsepower rating must be positive if specified"}},
    });
}

}  // namespace
}  // namespace velmok::database
