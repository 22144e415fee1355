/*
 * Checks how a connecting rod record moves between a database row, its own fields and JSON, and
 * which values validate() rejects. A helper builds a one-row SELECT that names its columns by
 * alias, so fromRow can be tested without a table, and the JSON steps then work on the object it
 * filled. The enumeration texts and the range limits have their own tests, which share no state
 * with the first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/connecting_rod.hpp"

namespace velmok::database {
namespace {

// Both arguments are pasted in as SQL expressions, so text must bring its own quotes: "'H'" yields
// the text H, while "NULL" yields a SQL null.
std::string rodRow(const std::string& beam, const std::string& bolt) {
    return "SELECT 5 AS id, 'Maker' AS manufacturer_name, 'R' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, 'ignored' AS part_number, 139.0 AS center_to_center_length, "
           "53.0 AS big_end_diameter, 22.0 AS small_end_diameter, NULL AS big_end_width, NULL AS small_end_width, "
           "NULL AS beam_width, NULL AS beam_thickness, NULL AS bolt_diameter, NULL AS max_rpm_rating, "
           "NULL AS max_horsepower_rating, " + beam + " AS beam_type, " + bolt + " AS bolt_type";
}

TEST(ConnectingRodTest, RowColumnsMapToJsonKeys) {
    ConnectingRod rod;
    rod.fromRow(testing::rowOf(rodRow("'H'", "NULL")));
    EXPECT_EQ(rod.beam_type, BeamType::HBeam);
    // A NULL bolt type becomes empty text, and toJson still writes the key with that empty text
    // instead of leaving it out.
    EXPECT_EQ(rod.bolt_type, "");
    const nlohmann::json j = rod.toJson();
    EXPECT_EQ(j.at("beam_type"), "H-beam");
    EXPECT_EQ(j.at("big_end_bore"), 53.0);
    EXPECT_EQ(j.at("small_end_bore"), 22.0);
    EXPECT_EQ(j.at("bolt_type"), "");
    EXPECT_FALSE(j.contains("big_end_diameter"));
    ConnectingRod back;
    back.fromJson(j);
    EXPECT_EQ(back.toJson(), j);

    // The column name is not a JSON key: 60.0 is ignored and the bore keeps the 53.0 read just
    // before. It also shows that a key absent from the JSON leaves its field as it was.
    back.fromJson({{"big_end_diameter", 60.0}});
    EXPECT_EQ(back.big_end_bore, 53.0);

    ConnectingRod unknown;
    unknown.fromRow(testing::rowOf(rodRow("NULL", "'M9'")));
    EXPECT_EQ(unknown.toJson().at("beam_type"), "unknown");
    EXPECT_EQ(unknown.bolt_type, "M9");
}

TEST(ConnectingRodTest, BeamTypeTexts) {
    const std::pair<const char*, BeamType> cases[] = {
        {"I-beam", BeamType::IBeam}, {"i_beam", BeamType::IBeam}, {"I", BeamType::IBeam},
        {"h_beam", BeamType::HBeam}, {"A", BeamType::ABeam},      {"Billet", BeamType::Billet},
        {"PM", BeamType::PowderMetal}, {"i-beam", BeamType::Unknown}, {"H_BEAM", BeamType::Unknown},
        {"", BeamType::Unknown},
    };
    // Matching is by exact spelling and case: "I-beam" is accepted, "i-beam" is not, and text that
    // matches nothing gives Unknown instead of an exception.
    for (const auto& [text, value] : cases) EXPECT_EQ(stringToBeamType(text), value) << text;
    EXPECT_EQ(beamTypeToString(BeamType::PowderMetal), "powder_metal");
    EXPECT_EQ(beamTypeToString(static_cast<BeamType>(-2)), "unknown");
}

TEST(ConnectingRodTest, ValidationBounds) {
    ConnectingRod valid;
    valid.manufacturer = "M";
    valid.model = "R";
    valid.center_to_center_length = 139;
    valid.big_end_bore = 51.5;
    valid.small_end_bore = 22;
    ASSERT_TRUE(valid.validate().empty());
    // Each entry pairs one change with the messages expected for it, {} meaning none. Both length
    // limits are inclusive: 100 and 250 pass, 99.9 fails. A length of 0 is also below 100, yet
    // expects the "positive" message alone, so the two checks must not both report.
    testing::expectValidation(valid, {
        {[](ConnectingRod& r) { r.center_to_center_length = 100; }, {}},
        {[](ConnectingRod& r) { r.center_to_center_length = 250; }, {}},
        {[](ConnectingRod& r) { r.center_to_center_length = 99.9; },
         {"Center-to-center length must be between 100mm and 250mm"}},
        {[](ConnectingRod& r) { r.center_to_center_length = 0; }, {"Center-to-center length must be positive"}},
        {[](ConnectingRod& r) { r.big_end_bore = 81; }, {"Big end bore must be between 30mm and 80mm"}},
        {[](ConnectingRod& r) { r.small_end_bore = 14; }, {"Small end bore must be between 15mm and 40mm"}},
        {[](ConnectingRod& r) { r.small_end_bore = -1; }, {"Small end bore must be positive"}},
        {[](ConnectingRod& r) { r.big_end_width = 0; }, {"Big end width must be positive if specified"}},
        {[](ConnectingRod& r) { r.beam_thickness = 0; }, {"Beam thickness must be positive if specified"}},
        {[](ConnectingRod& r) { r.bolt_diameter = -2; }, {"Bolt diameter must be positive if specified"}},
        {[](ConnectingRod& r) { r.max_rpm_rating = 0; }, {"Maximum RPM rating must be positive if specified"}},
        {[](ConnectingRod& r) { r.max_horsepower_rating = 0; },
         {"Maximum horsepower rating must be positive if specified"}},
    });
}

}  // namespace
}  // namespace velmok::database
