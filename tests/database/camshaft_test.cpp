/*
 * Checks the camshaft record by itself: its overlap figure, its texts, its JSON form and its
 * validation limits. Records are filled field by field, from JSON, or from the one-row SELECT that
 * camRow writes and rowOf runs in memory, so no catalogue file is needed. The checks then go
 * mostly through toJson and validate, which show what the record made of its input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/camshaft.hpp"

namespace velmok::database {
namespace {

// Both arguments are pasted in as SQL expressions, so a text has to bring its own quotes
// ("'solid_roller'") while NULL is passed bare. The remaining columns are the same for every
// caller.
std::string camRow(const std::string& profile, const std::string& curve) {
    return "SELECT 8 AS id, 'Maker' AS manufacturer_name, 'K' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, 'ignored' AS part_number, 224.0 AS intake_duration_050, "
           "230.0 AS exhaust_duration_050, 14.0 AS intake_lift, 14.2 AS exhaust_lift, 112.0 AS lsa, "
           "NULL AS intake_duration_seat, NULL AS exhaust_duration_seat, NULL AS intake_lobe_lift, "
           "NULL AS exhaust_lobe_lift, NULL AS intake_centerline, NULL AS exhaust_centerline, NULL AS overlap, "
           "NULL AS advance_built_in, NULL AS rocker_ratio, NULL AS max_rpm_safe, " + profile + " AS profile_type, " +
           curve + " AS lift_curve_data_json";
}

// Overlap from the valve events themselves: the intake opens (seat/2 - ICL)
// before TDC, the exhaust closes (seat/2 - ECL) after it, and ICL + ECL = 2 LSA.
TEST(CamshaftTest, OverlapMatchesTheValveEvents) {
    Camshaft cam;
    cam.intake_duration_050 = 224;
    cam.exhaust_duration_050 = 230;
    cam.lsa = 112;
    cam.intake_duration_seat = 270;
    cam.exhaust_duration_seat = 276;
    // The choice of 108 does not matter to the sum: a later intake centreline makes ECL smaller by
    // the same amount. With these figures ECL is 224 - 108 = 116, and 27 + 22 = 49 equals (270 +
    // 276) / 2 - 224.
    const double icl = 108.0;
    const double ecl = 2 * cam.lsa - icl;
    const double intakeOpensBtdc = *cam.intake_duration_seat / 2 - icl;   // 27
    const double exhaustClosesAtdc = *cam.exhaust_duration_seat / 2 - ecl;  // 22
    EXPECT_DOUBLE_EQ(cam.calculateOverlap(), intakeOpensBtdc + exhaustClosesAtdc);
    EXPECT_DOUBLE_EQ(cam.calculateOverlap(), 49.0);

    // Without seat figures each 0.050 duration stands in for one 50 degrees longer.
    cam.intake_duration_seat.reset();
    // Only the intake's seat figure was cleared, yet the exhaust's 276 is not used either: 230 +
    // 50 = 280 takes its place. The seat figures count as a pair, which gives 137 + 140 - 224 =
    // 53; mixing the two kinds would give 51.
    EXPECT_DOUBLE_EQ(cam.calculateOverlap(), 0.5 * 274 + 0.5 * 280 - 224);
    // A stated overlap wins over the durations, and toJson reports that same value as the
    // calculated one.
    cam.overlap = 60;
    EXPECT_DOUBLE_EQ(cam.calculateOverlap(), 60.0);
    EXPECT_EQ(cam.toJson().at("calculated_overlap"), 60.0);
}

TEST(CamshaftTest, DescriptionAndProfileTexts) {
    Camshaft cam;
    // Profile names are matched exactly, so capitals are enough to make a known name Unknown. An
    // unknown name is no error: the record still loads and describes itself.
    cam.fromRow(testing::rowOf(camRow("'Hydraulic_Roller'", "NULL")));
    EXPECT_EQ(cam.profile_type, CamProfileType::Unknown);
    EXPECT_EQ(cam.camDescriptionString(), "224/230 @ 0.050\", 112° LSA");
    const nlohmann::json j = cam.toJson();
    EXPECT_EQ(j.at("profile_type"), "unknown");
    EXPECT_FALSE(j.contains("lift_curve_data"));

    const std::pair<const char*, CamProfileType> cases[] = {
        {"hydraulic_roller", CamProfileType::HydraulicRoller}, {"dohc_tivct", CamProfileType::DohcTivct},
        {"solid roller", CamProfileType::Unknown}, {"unknown", CamProfileType::Unknown}, {"", CamProfileType::Unknown},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(stringToCamProfileType(text), value) << text;
    EXPECT_EQ(camProfileTypeToString(static_cast<CamProfileType>(13)), "unknown");
}

TEST(CamshaftTest, LiftCurveTextIsParsedWhenItParses) {
    Camshaft parsed;
    // The column holds plain text. toJson embeds it as JSON if it parses and hands it on as a
    // string if it does not, so a malformed curve does not stop the export.
    parsed.fromRow(testing::rowOf(camRow("'solid_roller'", "'{\"intake\":[[-90,0],[0,14]]}'")));
    EXPECT_EQ(parsed.toJson().at("lift_curve_data"), nlohmann::json::parse(R"({"intake":[[-90,0],[0,14]]})"));

    Camshaft text;
    text.fromRow(testing::rowOf(camRow("'solid_roller'", "'not json'")));
    EXPECT_EQ(text.toJson().at("lift_curve_data"), "not json");

    Camshaft fromJson;
    fromJson.fromJson({{"lift_curve_data", {{"exhaust", {{0, 1}}}}}});
    EXPECT_EQ(fromJson.lift_curve_data_json, R"({"exhaust":[[0,1]]})");
    EXPECT_EQ(fromJson.toJson().at("lift_curve_data"), nlohmann::json::parse(R"({"exhaust":[[0,1]]})"));
    // Unlike a null for an optional number, which is passed over, a null curve is stored, as the
    // four-letter text.
    fromJson.fromJson({{"lift_curve_data", nullptr}});
    EXPECT_EQ(fromJson.lift_curve_data_json, "null");

    Camshaft empty;
    empty.fromJson({{"lift_curve_data", ""}});
    Database db(":memory:");
    // ?18 looks at just one of the bound values, the curve. The insert binds 24 values, so
    // starting at 1 the next free index is 25; a new column placed before the curve moves both
    // numbers.
    auto stmt = db.getStatement("SELECT ?18 IS NULL AS curve");
    EXPECT_EQ(empty.bindInsertParameters(*stmt, 1), 25);
    ASSERT_TRUE(stmt->step());
    EXPECT_EQ(stmt->currentRow().getInt("curve"), 1);
}

TEST(CamshaftTest, JsonRoundTripAndTypeRules) {
    Camshaft cam;
    cam.fromRow(testing::rowOf(camRow("'hydraulic_roller'", "'[1,2]'")));
    cam.intake_duration_seat = 270;
    cam.max_rpm_safe = 6500;
    const nlohmann::json j = cam.toJson();
    Camshaft back;
    back.fromJson(j);
    EXPECT_EQ(back.toJson(), j);
    // fromJson updates the record in place: null for an optional field leaves the earlier 270
    // standing, while null for a required number such as lsa throws.
    back.fromJson({{"intake_duration_seat", nullptr}});
    EXPECT_EQ(back.intake_duration_seat, 270.0);
    EXPECT_THROW(back.fromJson({{"lsa", nullptr}}), nlohmann::json::type_error);
}

TEST(CamshaftTest, ValidationBounds) {
    Camshaft valid;
    valid.manufacturer = "M";
    valid.model = "K";
    valid.intake_duration_050 = 224;
    valid.exhaust_duration_050 = 230;
    valid.intake_lift = 14;
    valid.exhaust_lift = 14;
    valid.lsa = 112;
    // The cases below each edit a copy of this record, so it must give no messages itself, or they
    // would turn up in every case.
    ASSERT_TRUE(valid.validate().empty());
    // The lists are compared whole, so a case also proves that nothing else is reported: -4 gives
    // only the "positive" message, not the range message as well. The limits themselves pass, as
    // 180, 320 and the rocker ratios 1.0 and 2.0 show.
    testing::expectValidation(valid, {
        {[](Camshaft& c) { c.intake_duration_050 = 180; }, {}},
        {[](Camshaft& c) { c.intake_duration_050 = 320; }, {}},
        {[](Camshaft& c) { c.intake_duration_050 = 179.9; },
         {"Intake duration @ 0.050\" must be between 180° and 320°"}},
        {[](Camshaft& c) { c.intake_duration_050 = 320.1; },
         {"Intake duration @ 0.050\" must be between 180° and 320°"}},
        {[](Camshaft& c) { c.intake_duration_050 = -4; }, {"Intake duration @ 0.050\" must be positive"}},
        {[](Camshaft& c) { c.exhaust_duration_050 = 0; }, {"Exhaust duration @ 0.050\" must be positive"}},
        {[](Camshaft& c) { c.intake_lift = 4.9; }, {"Intake lift must be between 5mm and 25mm"}},
        {[](Camshaft& c) { c.exhaust_lift = 0; }, {"Exhaust lift must be positive"}},
        {[](Camshaft& c) { c.lsa = 121; }, {"LSA must be between 100° and 120°"}},
        {[](Camshaft& c) { c.lsa = 0; }, {"LSA must be positive"}},
        {[](Camshaft& c) { c.intake_duration_seat = 0; }, {"Intake duration @ seat must be positive if specified"}},
        {[](Camshaft& c) { c.exhaust_duration_seat = -1; },
         {"Exhaust duration @ seat must be positive if specified"}},
        {[](Camshaft& c) { c.rocker_ratio = 1.0; }, {}},
        {[](Camshaft& c) { c.rocker_ratio = 2.0; }, {}},
        {[](Camshaft& c) { c.rocker_ratio = 2.01; }, {"Rocker ratio must be between 1.0 and 2.0 if specified"}},
        {[](Camshaft& c) { c.max_rpm_safe = 0; }, {"Maximum safe RPM must be positive if specified"}},
    });
}

}  // namespace
}  // namespace velmok::database
