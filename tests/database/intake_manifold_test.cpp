/*
 * Checks that an intake manifold loads from a row or from JSON, derives its runner area and a
 * one-line description, and reports values out of range. A helper supplies rows in which the
 * throttle body count and injector location vary, since these two have fallbacks worth testing.
 * The JSON tests separate values that may be missing from those that must hold a number.
 * Validation starts from a manifold with nothing but a maker and a model.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/intake_manifold.hpp"

namespace velmok::database {
namespace {

// Both arguments are pasted in as SQL text, so a location needs inner quotes, as in 'port', and an
// absent value is the bare word NULL.
std::string manifoldRow(const std::string& count, const std::string& location) {
    return "SELECT 11 AS id, 'Maker' AS manufacturer_name, 'IM' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, 'ignored' AS part_number, 'single_plane' AS configuration, "
           "150.0 AS runner_length, 50.0 AS runner_diameter, NULL AS runner_cross_section, NULL AS runner_taper, "
           "4.5 AS plenum_volume, 'box' AS plenum_shape, 90.0 AS throttle_body_size, " + count +
           " AS throttle_body_count, NULL AS injector_bung_size, " + location + " AS injector_location";
}

// Runner area by hand: pi x (2.5 cm)^2 = 19.635 cm^2.
TEST(IntakeManifoldTest, DerivedAreaAndDescription) {
    IntakeManifold m;
    m.fromRow(testing::rowOf(manifoldRow("NULL", "NULL")));
    // A NULL count loads as 1, not 0, which matters because validation rejects 0.
    EXPECT_EQ(m.throttle_body_count, 1);
    EXPECT_EQ(m.injector_location, InjectorLocation::Unknown);
    EXPECT_NEAR(m.calculateRunnerArea(), 19.635, 0.001);
    const nlohmann::json j = m.toJson();
    EXPECT_EQ(j.at("injector_location"), "unknown");
    EXPECT_EQ(j.at("manifold_type_description"), "single_plane, 150mm runners, 4.5L plenum, 90mm TB");
    // A NULL text column ends up as an empty string that is still written to JSON, unlike unset
    // measurements, whose keys are dropped.
    EXPECT_EQ(j.at("runner_taper"), "");

    IntakeManifold itb;
    itb.fromRow(testing::rowOf(manifoldRow("8", "'port'")));
    itb.throttle_body_size = 45;
    EXPECT_EQ(itb.injector_location, InjectorLocation::Port);
    // The bracketed count appears here with 8 throttle bodies but not in the single-body
    // description above, where the text ends at "90mm TB".
    EXPECT_EQ(itb.manifoldTypeDescription(), "single_plane, 150mm runners, 4.5L plenum, 45mm TB (8 TBs)");

    IntakeManifold bare;
    // With no measurements set, only the configuration text remains, and the area key is omitted
    // because there is no diameter to compute it from.
    EXPECT_EQ(bare.manifoldTypeDescription(), "unknown");
    EXPECT_FALSE(bare.toJson().contains("calculated_runner_area"));
}

TEST(IntakeManifoldTest, EnumerationTextsAndJsonRules) {
    EXPECT_EQ(stringToManifoldConfiguration("tunnel_ram"), ManifoldConfiguration::TunnelRam);
    // Lookup is an exact, case-sensitive match: "ITB" and "Port" both fall to Unknown without an
    // error.
    EXPECT_EQ(stringToManifoldConfiguration("ITB"), ManifoldConfiguration::Unknown);
    EXPECT_EQ(stringToInjectorLocation("Port"), InjectorLocation::Unknown);
    EXPECT_EQ(injectorLocationToString(InjectorLocation::ThrottleBody), "throttle_body");
    EXPECT_EQ(manifoldConfigurationToString(static_cast<ManifoldConfiguration>(99)), "unknown");

    IntakeManifold m;
    m.fromRow(testing::rowOf(manifoldRow("2", "'direct'")));
    const nlohmann::json j = m.toJson();
    IntakeManifold back;
    back.fromJson(j);
    EXPECT_EQ(back.toJson(), j);
    // A null runner_length leaves the earlier 150 in place, while an unrecognised location is not
    // skipped: it replaces the loaded 'direct' with Unknown.
    back.fromJson({{"runner_length", nullptr}, {"injector_location", "Port"}});
    EXPECT_EQ(back.runner_length, 150.0);
    EXPECT_EQ(back.injector_location, InjectorLocation::Unknown);
    // Null is tolerated only where a value may be absent. The count must be a number, so null
    // throws here.
    EXPECT_THROW(back.fromJson({{"throttle_body_count", nullptr}}), nlohmann::json::type_error);
}

TEST(IntakeManifoldTest, ValidationBounds) {
    IntakeManifold valid;
    valid.manufacturer = "M";
    valid.model = "IM";
    ASSERT_TRUE(valid.validate().empty());
    // Measurements are checked only when set, and then zero is out while the upper limit is in: a
    // runner length of 1000 passes, 0 and 1000.5 do not. The throttle body count runs from 1 to 12
    // inclusive. An ITB configuration with the default count draws the message about multiple
    // throttle bodies.
    testing::expectValidation(valid, {
        {[](IntakeManifold& m) { m.runner_length = 1000; }, {}},
        {[](IntakeManifold& m) { m.runner_length = 1000.5; },
         {"Runner length must be between 0mm and 1000mm if specified"}},
        {[](IntakeManifold& m) { m.runner_length = 0; }, {"Runner length must be between 0mm and 1000mm if specified"}},
        {[](IntakeManifold& m) { m.runner_diameter = 201; },
         {"Runner diameter must be between 0mm and 200mm if specified"}},
        {[](IntakeManifold& m) { m.runner_cross_section = 0; },
         {"Runner cross-section must be between 0cm² and 100cm² if specified"}},
        {[](IntakeManifold& m) { m.plenum_volume = 50.1; }, {"Plenum volume must be between 0L and 50L if specified"}},
        {[](IntakeManifold& m) { m.throttle_body_size = -1; },
         {"Throttle body size must be between 0mm and 200mm if specified"}},
        {[](IntakeManifold& m) { m.throttle_body_count = 12; }, {}},
        {[](IntakeManifold& m) { m.throttle_body_count = 13; }, {"Throttle body count must be between 1 and 12"}},
        {[](IntakeManifold& m) { m.throttle_body_count = 0; }, {"Throttle body count must be between 1 and 12"}},
        {[](IntakeManifold& m) { m.configuration = ManifoldConfiguration::Itb; },
         {"ITB configuration should have multiple throttle bodies"}},
        {[](IntakeManifold& m) {
             m.configuration = ManifoldConfiguration::Itb;
             // A count of 0 also falls short of what ITB wants, yet only the range message is
             // expected. The ITB rule must not add a second error for the same bad count.
             m.throttle_body_count = 0;
         },
         {"Throttle body count must be between 1 and 12"}},
    });
}

}  // namespace
}  // namespace velmok::database
