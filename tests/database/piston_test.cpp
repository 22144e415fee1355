/*
 * Checks how a piston takes its crown shape from the sign of one volume, how its texts and numbers
 * survive rows, JSON and parameter binding, and where validation draws its limits. Rows are built
 * from literal SQL with the volume and coating left open. A missing value is treated differently
 * by source and by member: NULL in a row may become zero or empty text, while null in JSON either
 * keeps the old value or throws. The tests pin these differences side by side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/piston.hpp"

namespace velmok::database {
namespace {

// Both arguments are inserted as SQL source, so the volume can be a bare number or NULL, and a
// coating given as text would need its own quotes.
std::string pistonRow(const std::string& dish, const std::string& coating) {
    return "SELECT 6 AS id, 'Maker' AS manufacturer_name, 'P' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, 'ignored' AS part_number, 86.0 AS bore_size, 30.0 AS compression_height, "
           "22.0 AS pin_diameter, " + dish + " AS dish_dome_cc, NULL AS pin_length, NULL AS dome_height, "
           "NULL AS valve_relief_intake_depth, NULL AS valve_relief_intake_diameter, "
           "NULL AS valve_relief_exhaust_depth, NULL AS valve_relief_exhaust_diameter, NULL AS top_ring_thickness, "
           "NULL AS second_ring_thickness, NULL AS oil_ring_thickness, NULL AS max_rpm, NULL AS max_boost, "
           "'1.0/1.2/2.8' AS ring_pack, " + coating + " AS coating, NULL AS skirt_coating";
}

TEST(PistonTest, CrownShapeFromTheSignOfTheVolume) {
    // A negative volume is a dome and a positive one a dish: -5.5 gives "Domed" and 12 gives
    // "Dished". Zero is flat, and NULL ends up flat as well because it loads as zero. Checking all
    // three flags shows that exactly one is set in each case.
    const struct {
        const char* dish;
        const char* type;
        bool domed, dished, flat;
    } cases[] = {
        {"-5.5", "Domed", true, false, false},
        {"12", "Dished", false, true, false},
        {"0", "Flat-top", false, false, true},
        {"NULL", "Flat-top", false, false, true},
    };
    for (const auto& c : cases) {
        Piston p;
        p.fromRow(testing::rowOf(pistonRow(c.dish, "NULL")));
        const nlohmann::json j = p.toJson();
        EXPECT_EQ(j.at("piston_type"), c.type) << c.dish;
        EXPECT_EQ(j.at("is_domed"), c.domed) << c.dish;
        EXPECT_EQ(j.at("is_dished"), c.dished) << c.dish;
        EXPECT_EQ(j.at("is_flat_top"), c.flat) << c.dish;
    }
}

TEST(PistonTest, TextsAndJsonRoundTrip) {
    Piston p;
    p.fromRow(testing::rowOf(pistonRow("-3.0", "NULL")));
    EXPECT_EQ(p.coating, "");
    EXPECT_EQ(p.ring_pack, "1.0/1.2/2.8");
    nlohmann::json j = p.toJson();
    // A NULL coating becomes an empty string and its key is still written, so the round trip below
    // includes it.
    EXPECT_EQ(j.at("coating"), "");
    Piston back;
    back.fromJson(j);
    EXPECT_EQ(back.toJson(), j);

    back.pin_length = 55.0;
    // Null leaves pin_length at 55, and a fractional speed is cut, not rounded: 7999.9 becomes
    // 7999.
    back.fromJson({{"pin_length", nullptr}, {"max_rpm", 7999.9}});
    EXPECT_EQ(back.pin_length, 55.0);
    EXPECT_EQ(back.max_rpm, 7999);
    // The volume must be a number in JSON, so null throws here even though NULL in a row is read
    // as zero.
    EXPECT_THROW(back.fromJson({{"dish_dome_cc", nullptr}}), nlohmann::json::type_error);

    Database db(":memory:");
    // An SQL typeof tells empty text from NULL, which would report "null" instead of "text"; the
    // empty coating must be bound as a string. Slot 3 receives the model, "P", not the 'ignored'
    // part number from the row.
    auto stmt = db.getStatement("SELECT typeof(?19) AS coating, ?3 AS pn");
    // Starting at 1 and returning 26 means the insert uses 25 slots; a column added to the insert
    // has to move this number and possibly the slots above.
    EXPECT_EQ(p.bindInsertParameters(*stmt, 1), 26);
    ASSERT_TRUE(stmt->step());
    EXPECT_EQ(stmt->currentRow().getString("coating"), "text");
    EXPECT_EQ(stmt->currentRow().getString("pn"), "P");
}

TEST(PistonTest, ValidationBounds) {
    Piston valid;
    valid.manufacturer = "M";
    valid.model = "P";
    // Bore size, compression height and pin diameter have to be filled for the baseline to pass,
    // because zero is refused for them; the optional measurements can stay unset.
    valid.bore_size = 86;
    valid.compression_height = 30;
    valid.pin_diameter = 22;
    valid.dish_dome_cc = -500;  // not validated
    ASSERT_TRUE(valid.validate().empty());
    // Range limits are inclusive, so a bore of 40 or 200 passes while 39.9 fails, and a bore of 0
    // gives only the "positive" message. Optional values fall into two groups: dome height, relief
    // depths and boost may be zero but not negative, whereas pin length, relief diameters, ring
    // thicknesses and maximum speed must be above zero once set.
    testing::expectValidation(valid, {
        {[](Piston& p) { p.bore_size = 40; }, {}},
        {[](Piston& p) { p.bore_size = 200; }, {}},
        {[](Piston& p) { p.bore_size = 39.9; }, {"Bore size must be between 40mm and 200mm"}},
        {[](Piston& p) { p.bore_size = 0; }, {"Bore size must be positive"}},
        {[](Piston& p) { p.compression_height = 61; }, {"Compression height must be between 15mm and 60mm"}},
        {[](Piston& p) { p.pin_diameter = 9; }, {"Pin diameter must be between 10mm and 40mm"}},
        {[](Piston& p) { p.pin_length = 0; }, {"Pin length must be positive"}},
        {[](Piston& p) { p.dome_height = 0; }, {}},
        {[](Piston& p) { p.dome_height = -0.1; }, {"Dome height cannot be negative"}},
        {[](Piston& p) { p.valve_relief_intake_depth = -1; }, {"Intake valve relief depth cannot be negative"}},
        {[](Piston& p) { p.valve_relief_intake_diameter = 0; },
         {"Intake valve relief diameter must be positive if specified"}},
        {[](Piston& p) { p.valve_relief_exhaust_depth = 0; }, {}},
        {[](Piston& p) { p.valve_relief_exhaust_diameter = 0; },
         {"Exhaust valve relief diameter must be positive if specified"}},
        {[](Piston& p) { p.top_ring_thickness = 0; }, {"Top ring thickness must be positive if specified"}},
        {[](Piston& p) { p.second_ring_thickness = 0; }, {"Second ring thickness must be positive if specified"}},
        {[](Piston& p) { p.oil_ring_thickness = 0; }, {"Oil ring thickness must be positive if specified"}},
        {[](Piston& p) { p.max_rpm = 0; }, {"Maximum RPM must be positive if specified"}},
        {[](Piston& p) { p.max_boost = 0; }, {}},
        {[](Piston& p) { p.max_boost = -1; }, {"Maximum boost cannot be negative"}},
    });
}

}  // namespace
}  // namespace velmok::database
