/*
 * Checks how a cylinder head record is read, described, converted and validated. Rows come from a
 * SELECT without a table, which lets a test leave a column out altogether as well as make it NULL;
 * the fallback rules depend on that difference. Other tests set fields directly and check the
 * derived values, such as valve area and the description text, then the JSON type rules, the
 * validation limits and the values bound for an insert.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/cylinder_head.hpp"

namespace velmok::database {
namespace {

// A head row; the two fallback columns are only present when given.
std::string headRow(const std::string& own) {
    // The caller's text must complete the column list after the last comma with
    // valves_per_cylinder, combustion_chamber_volume, valve_configuration and chamber_type. Add
    // intake_valve_count, exhaust_valve_count or combustion_chamber_cc where a main column is
    // NULL.
    return "SELECT 4 AS id, 'Maker' AS manufacturer_name, 'H' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, NULL AS intake_valve_diameter, NULL AS exhaust_valve_diameter, "
           "NULL AS valve_angle, NULL AS intake_port_volume, NULL AS exhaust_port_volume, NULL AS max_lift, "
           "NULL AS flow_data_json, NULL AS compatible_bore, NULL AS compatible_spacing, " + own;
}

TEST(CylinderHeadTest, ValveCountAndChamberFallbacks) {
    CylinderHead head;
    head.fromRow(testing::rowOf(headRow("NULL AS valves_per_cylinder, 2 AS intake_valve_count, NULL AS "
                                        "exhaust_valve_count, NULL AS combustion_chamber_volume, 52.3 AS "
                                        "combustion_chamber_cc, 'DOHC' AS valve_configuration, NULL AS chamber_type")));
    // With no total, the two counts are added and a NULL count stands for 1: 2 intake + 1 = 3.
    EXPECT_EQ(head.valves_per_cylinder, 3);
    EXPECT_DOUBLE_EQ(head.combustion_chamber_volume, 52.3);
    // The bare text DOHC means the four-valve layout, whatever the valve count of the row; here
    // that count is 3.
    EXPECT_EQ(head.valve_configuration, ValveConfiguration::Dohc4v);
    EXPECT_EQ(head.chamber_type, CombustionChamberType::Unknown);

    CylinderHead bare;
    bare.fromRow(testing::rowOf(headRow("NULL AS valves_per_cylinder, NULL AS intake_valve_count, NULL AS "
                                        "exhaust_valve_count, NULL AS combustion_chamber_volume, NULL AS "
                                        "combustion_chamber_cc, NULL AS valve_configuration, 'pent-roof' AS "
                                        "chamber_type")));
    // With both counts NULL the same rule gives 1 + 1 = 2.
    EXPECT_EQ(bare.valves_per_cylinder, 2);
    EXPECT_EQ(bare.combustion_chamber_volume, 0.0);
    EXPECT_EQ(bare.chamber_type, CombustionChamberType::PentRoof);
    // The volume fell back to 0.0, and the lower limit is exclusive, so 0 is an error although the
    // message says "between 0 and 200". The valve count of 2 adds no error.
    const auto errors = bare.validate();
    EXPECT_EQ(errors, std::vector<std::string>{"Combustion chamber volume must be between 0 and 200 cc"});

    // The fallback columns are needed only when the main column is NULL.
    CylinderHead direct;
    // This row has no fallback columns at all, and reading it must still work. Fetching them
    // before looking at the main column would throw here.
    direct.fromRow(testing::rowOf(headRow("4 AS valves_per_cylinder, 50.0 AS combustion_chamber_volume, "
                                          "'dohc_4v' AS valve_configuration, 'hemi' AS chamber_type")));
    EXPECT_EQ(direct.valves_per_cylinder, 4);
    CylinderHead missing;
    // The main column is NULL and the counts are absent, not NULL, so reading fails instead of
    // settling on the default of 2.
    EXPECT_THROW(missing.fromRow(testing::rowOf(headRow(
                     "NULL AS valves_per_cylinder, 50.0 AS combustion_chamber_volume, 'x' AS valve_configuration, "
                     "NULL AS chamber_type"))),
                 DatabaseException);
}

TEST(CylinderHeadTest, EnumerationTexts) {
    using VC = ValveConfiguration;
    const std::pair<const char*, VC> valves[] = {
        {"sohc_2v", VC::Sohc2v}, {"SOHC 3V", VC::Sohc3v}, {"DOHC", VC::Dohc4v}, {"DOHC 5V", VC::Dohc5v},
        {"pushrod", VC::Ohv2v},  {"OHV", VC::Ohv2v},      {"ohv", VC::Unknown}, {"dohc_3v", VC::Unknown},
        {"Sohc_2v", VC::Unknown}, {"", VC::Unknown},
    };
    // Only listed spellings match, with case: "OHV" is known and "ohv" is not. "dohc_3v" is well
    // formed but names no known layout, so it also gives Unknown.
    for (const auto& [text, value] : valves) EXPECT_EQ(stringToValveConfiguration(text), value) << text;
    EXPECT_EQ(valveConfigurationToString(VC::Dohc4v), "dohc_4v");
    EXPECT_EQ(valveConfigurationToString(static_cast<VC>(9)), "unknown");
    // Going from text to value and back turns an accepted alias into the one spelling that is
    // written out: "hemispherical" becomes "hemi", and "pent-roof" becomes "pent_roof".
    EXPECT_EQ(combustionChamberTypeToString(stringToCombustionChamberType("hemispherical")), "hemi");
    EXPECT_EQ(combustionChamberTypeToString(stringToCombustionChamberType("pent-roof")), "pent_roof");
    EXPECT_EQ(stringToCombustionChamberType("Wedge"), CombustionChamberType::Unknown);
}

// Valve area by hand: 2 x pi x 17^2 + 2 x pi x 14.5^2 = 3136.88 mm^2.
TEST(CylinderHeadTest, ValveSplitAreaAndDescription) {
    CylinderHead head;
    head.valve_configuration = ValveConfiguration::Dohc4v;
    head.valves_per_cylinder = 4;
    head.intake_valve_diameter = 34.0;
    head.exhaust_valve_diameter = 29.0;
    EXPECT_EQ(head.intakeValvesPerCylinder(), 2);
    EXPECT_EQ(head.exhaustValvesPerCylinder(), 2);
    EXPECT_NEAR(head.totalValveArea(), 3136.88, 0.01);
    EXPECT_EQ(head.valveConfigString(), "DOHC 4v/cyl");
    // A missing diameter adds nothing to the sum, leaving the two exhaust valves: 2 x pi x 14.5^2
    // = 1321.04 mm^2. With both missing the area is 0, not an error.
    head.intake_valve_diameter.reset();
    EXPECT_NEAR(head.totalValveArea(), 2 * 3.141592653589793 * 14.5 * 14.5, 1e-9);
    head.exhaust_valve_diameter.reset();
    EXPECT_EQ(head.totalValveArea(), 0.0);

    CylinderHead odd;
    odd.valves_per_cylinder = 5;
    EXPECT_EQ(odd.intakeValvesPerCylinder(), 2);
    EXPECT_EQ(odd.exhaustValvesPerCylinder(), 3);
    EXPECT_EQ(odd.valveConfigString(), "DOHC 5v/cyl");
    CylinderHead sohc;
    sohc.valve_configuration = ValveConfiguration::Sohc2v;
    EXPECT_EQ(sohc.exhaustValvesPerCylinder(), -1);
    EXPECT_EQ(sohc.valveConfigString(), "SOHC");
    sohc.valve_configuration = ValveConfiguration::Ohv2v;
    EXPECT_EQ(sohc.valveConfigString(), "OHV");
}

TEST(CylinderHeadTest, JsonRoundTripAndTypeRules) {
    CylinderHead head;
    head.manufacturer = "M";
    head.model = "H";
    head.valves_per_cylinder = 4;
    head.combustion_chamber_volume = 50;
    head.valve_configuration = ValveConfiguration::Dohc5v;
    head.chamber_type = CombustionChamberType::Hemi;
    head.valve_angle = 40;
    head.flow_data_json = "{\"intake\":[[1,50]]}";
    nlohmann::json j = head.toJson();
    EXPECT_EQ(j.at("flow_data_json"), "{\"intake\":[[1,50]]}");  // carried as text, not parsed
    // The number in this text comes from valves_per_cylinder, not from the configuration: the head
    // is set to Dohc5v with 4 valves, and the text says 4v.
    EXPECT_EQ(j.at("valve_config_string"), "DOHC 4v/cyl");
    EXPECT_FALSE(j.contains("intake_valve_diameter"));
    CylinderHead back;
    back.fromJson(j);
    // The JSON also holds derived text such as valve_config_string. Reading it back must not
    // disturb the fields it was derived from.
    EXPECT_EQ(back.toJson(), j);

    back.fromJson({{"intake_valve_diameter", 33.0}});
    // Null for an optional field means "no change", not "clear": the 33.0 set by the call before
    // stays. The count 3.9 is cut to 3.
    back.fromJson({{"intake_valve_diameter", nullptr}, {"valves_per_cylinder", 3.9}});
    EXPECT_EQ(back.intake_valve_diameter, 33.0);
    EXPECT_EQ(back.valves_per_cylinder, 3);
    // The chamber volume is not optional, so null is a type error here, unlike for the valve
    // diameter above.
    EXPECT_THROW(back.fromJson({{"combustion_chamber_volume", nullptr}}), nlohmann::json::type_error);
    EXPECT_THROW(back.fromJson({{"chamber_type", 1}}), nlohmann::json::type_error);
}

TEST(CylinderHeadTest, ValidationBounds) {
    CylinderHead valid;
    valid.manufacturer = "M";
    valid.model = "H";
    valid.valves_per_cylinder = 4;
    valid.combustion_chamber_volume = 50;
    ASSERT_TRUE(valid.validate().empty());
    // The word "between" covers two rules. Valve diameters and chamber volume exclude 0 but
    // include the upper limit, so 100 mm and 200 cc pass. The valve angle includes both ends, so 0
    // and 180 degrees pass and -1 fails.
    testing::expectValidation(valid, {
        {[](CylinderHead& h) { h.valves_per_cylinder = 0; }, {"Valves per cylinder must be between 1 and 6"}},
        {[](CylinderHead& h) { h.valves_per_cylinder = 7; }, {"Valves per cylinder must be between 1 and 6"}},
        {[](CylinderHead& h) { h.valves_per_cylinder = 6; }, {}},
        {[](CylinderHead& h) { h.combustion_chamber_volume = 200; }, {}},
        {[](CylinderHead& h) { h.combustion_chamber_volume = 200.5; },
         {"Combustion chamber volume must be between 0 and 200 cc"}},
        {[](CylinderHead& h) { h.intake_valve_diameter = 0; }, {"Intake valve diameter must be between 0 and 100 mm"}},
        {[](CylinderHead& h) { h.intake_valve_diameter = 100; }, {}},
        {[](CylinderHead& h) { h.exhaust_valve_diameter = 101; },
         {"Exhaust valve diameter must be between 0 and 100 mm"}},
        {[](CylinderHead& h) { h.valve_angle = 0; }, {}},
        {[](CylinderHead& h) { h.valve_angle = 180; }, {}},
        {[](CylinderHead& h) { h.valve_angle = -1; }, {"Valve included angle must be between 0 and 180 degrees"}},
    });
}

TEST(CylinderHeadTest, EmptyFlowTextBindsNull) {
    Database db(":memory:");
    CylinderHead head;
    // The numbers pick out single insert parameters, so they must be changed along with the order
    // in bindInsertParameters. Testing IS NULL inside SQL shows what was really bound for the flow
    // text.
    auto stmt = db.getStatement("SELECT ?13 IS NULL AS flow, ?5 AS cfg, ?19 AS notes");
    // The return value is the index after the last bound parameter: starting at 1 and ending with
    // ?19 gives 20.
    EXPECT_EQ(head.bindInsertParameters(*stmt, 1), 20);
    ASSERT_TRUE(stmt->step());
    const Row row = stmt->currentRow();
    EXPECT_EQ(row.getInt("flow"), 1);
    EXPECT_EQ(row.getString("cfg"), "unknown");
    // Untouched notes are bound as a value, while untouched flow text is bound as NULL; the two
    // text fields follow different rules.
    EXPECT_FALSE(row.isNull("notes"));
    EXPECT_FALSE(head.toJson().contains("flow_data_json"));
}

}  // namespace
}  // namespace velmok::database
