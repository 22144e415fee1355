/*
 * Checks a turbocharger record against its wheel geometry, its row and JSON forms, its insert
 * parameters and its validation limits. Rows come either from a SELECT of literals, whose bearing
 * and cooling values the test chooses, or from the seeded catalogue view, which ties the trim
 * formulas to stored figures. Loaded fields feed the trim and cooling methods and the JSON output,
 * which is read into a second record and compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/turbocharger.hpp"

namespace velmok::database {
namespace {

// The arguments are SQL expressions, so a bearing text carries its own quotes and NULL stays a
// null. The compressor map holds JSON text and the turbine map a bare file name, which covers both
// ways a map is written out.
std::string turboRow(const std::string& bearing, const std::string& oil, const std::string& water) {
    return "SELECT 9 AS id, 'Maker' AS manufacturer_name, 'T' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, 'ignored' AS part_number, 50.0 AS compressor_inducer, "
           "70.0 AS compressor_exducer, 60.0 AS turbine_inducer, 52.0 AS turbine_exducer, NULL AS compressor_trim, "
           "NULL AS compressor_housing_ar, NULL AS turbine_trim, 0.82 AS turbine_housing_ar, "
           "'{\"pr\":[1.5,2.0]}' AS compressor_map_data_json, 'map.csv' AS turbine_map_data_json, " + bearing +
           " AS bearing_type, " + oil + " AS oil_cooled, " + water + " AS water_cooled, NULL AS max_rpm, "
           "NULL AS max_boost, NULL AS max_flow";
}

// Pi / 4 cancels in a ratio of two areas, so only the squared diameters matter: 50 and 70 mm give
// 2500 / 4900, or 51.02 percent.
double wheelArea(double diameterMm) { return std::numbers::pi / 4.0 * diameterMm * diameterMm; }

// Trim is the area of the smaller wheel face over the larger one, in percent:
// the compressor's inducer is the small face, the turbine's exducer is.
TEST(TurbochargerTest, TrimsAreAreaRatiosBelowOneHundred) {
    Turbocharger turbo;
    turbo.fromRow(testing::rowOf(turboRow("'ball'", "NULL", "NULL")));
    EXPECT_NEAR(turbo.calculateCompressorTrim(), wheelArea(50) / wheelArea(70) * 100, 1e-9);
    EXPECT_NEAR(turbo.calculateCompressorTrim(), 51.02, 0.01);
    EXPECT_NEAR(turbo.calculateTurbineTrim(), wheelArea(52) / wheelArea(60) * 100, 1e-9);
    EXPECT_NEAR(turbo.calculateTurbineTrim(), 75.11, 0.01);
    EXPECT_LT(turbo.calculateTurbineTrim(), 100.0);

    // These are the larger faces, hence the divisors of the two ratios; a zero diameter must give
    // 0 and not an infinite trim.
    turbo.compressor_exducer = 0;
    turbo.turbine_inducer = 0;
    EXPECT_EQ(turbo.calculateCompressorTrim(), 0.0);
    EXPECT_EQ(turbo.calculateTurbineTrim(), 0.0);
}

// Every catalogued turbine's stored trim agrees with its wheel sizes.
TEST(TurbochargerTest, CatalogueTrimsAgreeWithWheelSizes) {
    Database db(":memory:");
    testing::execScript(db, testing::seedSql());
    auto stmt = db.getStatement("SELECT * FROM v_turbochargers_full");
    int count = 0;
    while (stmt->step()) {
        Turbocharger t;
        t.fromRow(stmt->currentRow());
        SCOPED_TRACE(t.model);
        // Both trims are dereferenced below, so an empty one must end the test here: ASSERT
        // returns from the test body, EXPECT would go on.
        ASSERT_TRUE(t.turbine_trim && t.compressor_trim);
        EXPECT_NEAR(t.calculateTurbineTrim(), *t.turbine_trim, 0.5);
        EXPECT_NEAR(t.calculateCompressorTrim(), *t.compressor_trim, 0.5);
        ++count;
    }
    // Without a floor on the count, an empty view would skip the loop and pass.
    EXPECT_GE(count, 12);
}

TEST(TurbochargerTest, BearingAndCoolingFromRow) {
    Turbocharger turbo;
    turbo.fromRow(testing::rowOf(turboRow("'ball'", "NULL", "NULL")));
    EXPECT_EQ(turbo.bearing_type, BearingType::BallBearing);
    // A NULL oil column reads as oil cooled, a NULL water column as not water cooled.
    EXPECT_TRUE(turbo.oil_cooled);
    EXPECT_FALSE(turbo.water_cooled);
    nlohmann::json j = turbo.toJson();
    EXPECT_EQ(j.at("bearing_type"), "ball_bearing");
    EXPECT_EQ(j.at("cooling_config"), "Oil Cooled");
    // Map text that parses as JSON is nested as a value; text that does not, such as map.csv,
    // comes out as a string.
    EXPECT_EQ(j.at("compressor_map_data"), nlohmann::json::parse(R"({"pr":[1.5,2.0]})"));
    EXPECT_EQ(j.at("turbine_map_data"), "map.csv");

    Turbocharger none;
    // Bearing texts are case-sensitive, so 'Journal' becomes Unknown. An explicit 0 turns oil
    // cooling off, which NULL does not.
    none.fromRow(testing::rowOf(turboRow("'Journal'", "0", "0")));
    EXPECT_EQ(none.bearing_type, BearingType::Unknown);
    EXPECT_EQ(none.coolingConfigString(), "Unknown Cooling");
    Turbocharger both;
    both.fromRow(testing::rowOf(turboRow("'ceramic'", "2", "1")));
    EXPECT_EQ(both.bearing_type, BearingType::Unknown);
    EXPECT_EQ(both.coolingConfigString(), "Oil and Water Cooled");
    both.oil_cooled = false;
    EXPECT_EQ(both.coolingConfigString(), "Water Cooled");
}

TEST(TurbochargerTest, JsonRoundTripAndTypeRules) {
    Turbocharger turbo;
    turbo.fromRow(testing::rowOf(turboRow("'journal'", "1", "1")));
    turbo.max_boost = 22;
    const nlohmann::json j = turbo.toJson();
    Turbocharger back;
    back.fromJson(j);
    EXPECT_EQ(back.toJson(), j);
    // A null leaves the optional max_boost at 22, whereas a null for the plain bool oil_cooled
    // throws.
    back.fromJson({{"max_boost", nullptr}});
    EXPECT_EQ(back.max_boost, 22.0);
    EXPECT_THROW(back.fromJson({{"oil_cooled", nullptr}}), nlohmann::json::type_error);

    Turbocharger empty;
    EXPECT_FALSE(empty.toJson().contains("compressor_map_data"));
    Database db(":memory:");
    auto stmt = db.getStatement("SELECT ?12 IS NULL AS map, ?15 AS oil, ?14 AS bearing");
    // A default record binds a NULL compressor map, oil cooling on and the bearing text unknown.
    // Counting from 1, the returned 24 is the index after the last value.
    EXPECT_EQ(empty.bindInsertParameters(*stmt, 1), 24);
    ASSERT_TRUE(stmt->step());
    EXPECT_EQ(stmt->currentRow().getInt("map"), 1);
    EXPECT_EQ(stmt->currentRow().getInt("oil"), 1);
    EXPECT_EQ(stmt->currentRow().getString("bearing"), "unknown");
}

TEST(TurbochargerTest, ValidationBounds) {
    Turbocharger valid;
    valid.manufacturer = "M";
    valid.model = "T";
    valid.compressor_inducer = 50;
    valid.compressor_exducer = 70;
    valid.turbine_inducer = 60;
    valid.turbine_exducer = 52;
    ASSERT_TRUE(valid.validate().empty());
    // The expected lists hold only if each edit starts from the valid record above. The limits
    // tried are inclusive: a trim of 40 and housing ratios of 0.3 and 2.0 pass. Equal compressor
    // diameters of 50 pass too. An exducer of -1 fails as not positive and as smaller than the
    // inducer, but draws no range message, while 201 draws only that one.
    testing::expectValidation(valid, {
        {[](Turbocharger& t) { t.compressor_exducer = 50; }, {}},
        {[](Turbocharger& t) { t.compressor_inducer = 71; }, {"Compressor exducer must be larger than inducer"}},
        {[](Turbocharger& t) { t.compressor_inducer = 0; }, {"Compressor inducer diameter must be positive"}},
        {[](Turbocharger& t) { t.compressor_exducer = -1; },
         {"Compressor exducer diameter must be positive", "Compressor exducer must be larger than inducer"}},
        {[](Turbocharger& t) { t.compressor_exducer = 201; },
         {"Compressor exducer diameter must be between 30mm and 200mm"}},
        {[](Turbocharger& t) { t.turbine_inducer = 151; }, {"Turbine inducer diameter must be between 20mm and 150mm"}},
        {[](Turbocharger& t) { t.turbine_exducer = 61; }, {"Turbine inducer must be larger than exducer"}},
        {[](Turbocharger& t) { t.turbine_exducer = 19; }, {"Turbine exducer diameter must be between 20mm and 150mm"}},
        {[](Turbocharger& t) { t.compressor_trim = 40; }, {}},
        {[](Turbocharger& t) { t.compressor_trim = 91; }, {"Compressor trim must be between 40 and 90 if specified"}},
        {[](Turbocharger& t) { t.turbine_trim = 39; }, {"Turbine trim must be between 40 and 90 if specified"}},
        {[](Turbocharger& t) { t.compressor_housing_ar = 0.3; }, {}},
        {[](Turbocharger& t) { t.turbine_housing_ar = 2.0; }, {}},
        {[](Turbocharger& t) { t.compressor_housing_ar = 0.29; },
         {"Compressor housing A/R must be between 0.3 and 2.0 if specified"}},
        {[](Turbocharger& t) { t.turbine_housing_ar = 2.1; },
         {"Turbine housing A/R must be between 0.3 and 2.0 if specified"}},
        {[](Turbocharger& t) { t.max_rpm = 0; }, {"Maximum RPM must be positive if specified"}},
        {[](Turbocharger& t) { t.max_boost = 0; }, {"Maximum boost must be positive if specified"}},
        {[](Turbocharger& t) { t.max_flow = -1; }, {"Maximum flow must be positive if specified"}},
    });
}

}  // namespace
}  // namespace velmok::database
