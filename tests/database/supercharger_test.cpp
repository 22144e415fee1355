/*
 * Checks how a supercharger record is filled from a catalogue row or JSON, written back to JSON
 * and SQL parameters, and validated. Rows are made by selecting literals under the column names of
 * the catalogue, so no tables are needed. Loading and validating are separate steps: an
 * unrecognised type text loads without an exception and shows up in the later validation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/supercharger.hpp"

namespace velmok::database {
namespace {

// Each argument is pasted in as an SQL expression, so text brings its own quotes: "'roots'"
// selects a string, while "NULL" selects a null.
std::string blowerRow(const std::string& type, const std::string& displacement, const std::string& partNumber) {
    return "SELECT 10 AS id, 'Maker' AS manufacturer_name, 'S' AS model, 3000.0 AS price_new, 1500.0 AS price_used, "
           "NULL AS weight, NULL AS notes, " + partNumber + " AS part_number, " + type + " AS type, " + displacement +
           " AS displacement_ci, NULL AS max_cfm_at_10psi, 2.0 AS pulley_ratio_min, 3.0 AS pulley_ratio_max, "
           "NULL AS parasitic_drag_hp_at_redline";
}

// Type texts match exactly, so 'Roots' and 'twin screw' are refused. An unrecognised type gets
// only the type message even with a NULL displacement, because the displacement rule applies to
// roots and twin_screw alone; for these, NULL and 0 fail alike.
TEST(SuperchargerTest, TypeTextsAndPositiveDisplacementRule) {
    const struct {
        const char* type;
        const char* displacement;
        std::vector<std::string> messages;
    } cases[] = {
        {"'roots'", "112.0", {}},
        {"'Roots'", "112.0", {"Supercharger type must be roots, twin_screw or centrifugal"}},
        {"'twin screw'", "NULL", {"Supercharger type must be roots, twin_screw or centrifugal"}},
        {"'roots'", "NULL", {"A positive-displacement supercharger needs a positive displacement"}},
        {"'twin_screw'", "0", {"A positive-displacement supercharger needs a positive displacement"}},
        {"'centrifugal'", "NULL", {}},
    };
    for (const auto& c : cases) {
        Supercharger s;
        s.fromRow(testing::rowOf(blowerRow(c.type, c.displacement, "'PN-1'")));
        EXPECT_EQ(s.validate(), c.messages) << c.type << " " << c.displacement;
    }
    EXPECT_EQ(superchargerTypeToString(static_cast<SuperchargerType>(7)), "unknown");
}

TEST(SuperchargerTest, PulleyRatioRules) {
    Supercharger s;
    s.manufacturer = "M";
    s.model = "S";
    s.type = SuperchargerType::Centrifugal;
    // With minimum 0 and maximum -1 both rules fail: 0 is not positive, and -1 is below 0.
    s.pulley_ratio_min = 0;
    s.pulley_ratio_max = -1;
    EXPECT_EQ(s.validate(), (std::vector<std::string>{"Minimum pulley ratio must be positive",
                                                      "Maximum pulley ratio must not be below the minimum"}));
    s.pulley_ratio_min = 2.0;
    s.pulley_ratio_max.reset();
    EXPECT_TRUE(s.validate().empty());
    // Equal bounds pass: 2.0 is not below 2.0.
    s.pulley_ratio_max = 2.0;
    EXPECT_TRUE(s.validate().empty());
}

TEST(SuperchargerTest, FromJsonEmptiesAbsentOptionals) {
    Supercharger s;
    s.fromRow(testing::rowOf(blowerRow("'roots'", "112.0", "'PN-1'")));
    const nlohmann::json j = s.toJson();
    EXPECT_EQ(j.at("part_number"), "PN-1");
    Supercharger back;
    back.fromJson(j);
    EXPECT_EQ(back.toJson(), j);

    // An object without the optional keys empties them, but the plain string part_number keeps its
    // earlier value.
    back.fromJson({{"model", "S2"}});
    EXPECT_FALSE(back.displacement_ci.has_value());
    EXPECT_FALSE(back.pulley_ratio_min.has_value());
    EXPECT_EQ(back.part_number, "PN-1");
    back.displacement_ci = 90;
    back.fromJson({{"displacement_ci", nullptr}});
    EXPECT_FALSE(back.displacement_ci.has_value());
    back.pulley_ratio_max = 3;
    back.fromJson(nlohmann::json::array());
    EXPECT_FALSE(back.pulley_ratio_max.has_value());
    EXPECT_THROW(back.fromJson({{"displacement_ci", "90"}}), nlohmann::json::type_error);
}

TEST(SuperchargerTest, EmptyPartNumberBindsNullAndUpdateStampsTime) {
    Supercharger s;
    s.fromRow(testing::rowOf(blowerRow("'centrifugal'", "NULL", "NULL")));
    EXPECT_EQ(s.part_number, "");
    EXPECT_FALSE(s.toJson().contains("part_number"));
    Database db(":memory:");
    // The SELECT echoes chosen parameters back as columns. SQLite sizes the parameter list by the
    // highest number, so ?13 leaves room for all thirteen values, and 14 is the next free index.
    auto stmt = db.getStatement("SELECT ?3 IS NULL AS pn, ?4 AS type, ?11 AS price, ?13 AS id");
    s.id = 10;
    EXPECT_EQ(s.bindUpdateParameters(*stmt, 1), 14);
    ASSERT_TRUE(stmt->step());
    const Row row = stmt->currentRow();
    EXPECT_EQ(row.getInt("pn"), 1);
    EXPECT_EQ(row.getString("type"), "centrifugal");
    EXPECT_EQ(row.getDouble("price"), 3000.0);
    EXPECT_EQ(row.getInt("id"), 10);
    EXPECT_NE(s.getUpdateSQL().find("updated_at = CURRENT_TIMESTAMP WHERE id = ?"), std::string::npos);
    EXPECT_EQ(s.getInsertSQL().find("price_used"), std::string::npos);
}

}  // namespace
}  // namespace velmok::database
