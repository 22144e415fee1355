/*
 * Checks how an engine block is filled from a database row and from JSON, what it derives from
 * bore, stroke and cylinder count, and which values it rejects or binds back to SQL. Rows come
 * from literal SELECT statements, so the column names and NULL handling of fromRow are exercised
 * without a schema. The same configuration and material take different text forms in the row, in
 * JSON and in the bound parameters, and the tests pin each form. Each test builds its own objects,
 * so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/engine_block.hpp"

namespace velmok::database {
namespace {

// Arguments are spliced in as SQL expressions, not bound as values. Text must therefore bring its
// own quotes, as in 'V', while NULL and numbers are passed bare.
std::string blockRow(const std::string& configuration, const std::string& cylinders, const std::string& material) {
    return "SELECT 3 AS id, 'Maker' AS manufacturer_name, 'B' AS model, NULL AS price_new, NULL AS price_used, "
           "NULL AS weight, NULL AS notes, 99.0 AS bore, 92.0 AS stroke, " + cylinders + " AS cylinder_count, " +
           configuration + " AS configuration, NULL AS deck_height, 111.8 AS bore_spacing, "
           "NULL AS main_bearing_diameter, 5 AS main_bearing_count, " + material + " AS material_name";
}

TEST(EngineBlockTest, ConfigurationFromFamilyWordAndCylinderCount) {
    using EC = EngineConfiguration;
    // A family word needs a matching cylinder count: 'V' with 8 gives V8, but 'V' with 7 has no
    // enumerator and gives Unknown. A full key such as 'v8' decides by itself, so the count of 4
    // beside it is disregarded. Case matters for the bare word, since lower-case 'v' is not
    // recognised.
    const struct {
        const char* text;
        const char* cylinders;
        EC expected;
    } cases[] = {
        {"'V'", "8", EC::V8},          {"'V'", "7", EC::Unknown},       {"'v8'", "4", EC::V8},
        {"'v'", "8", EC::Unknown},     {"NULL", "8", EC::Unknown},      {"'inline'", "2", EC::Unknown},
        {"'inline'", "5", EC::Inline5}, {"'flat'", "6", EC::Flat6},      {"'W'", "16", EC::W16},
        {"'W'", "8", EC::Unknown},     {"'I6'", "6", EC::Inline6},      {"'F4'", "0", EC::Flat4},
    };
    for (const auto& c : cases) {
        EngineBlock block;
        block.fromRow(testing::rowOf(blockRow(c.text, c.cylinders, "'Cast Iron'")));
        EXPECT_EQ(block.configuration, c.expected) << c.text << " " << c.cylinders;
    }
    // Without a cylinder count a bare family word falls back to one fixed size, such as V6 for
    // "V". A row holding 'V' and 8 must therefore combine both columns, or it would load as a V6.
    EXPECT_EQ(stringToEngineConfiguration("inline"), EC::Inline4);
    EXPECT_EQ(stringToEngineConfiguration("V"), EC::V6);
    EXPECT_EQ(stringToEngineConfiguration("flat"), EC::Flat4);
    EXPECT_EQ(stringToEngineConfiguration("W"), EC::W12);
    EXPECT_EQ(stringToEngineConfiguration("V8 "), EC::Unknown);
    // A number matching no enumerator still yields a text instead of failing.
    EXPECT_EQ(engineConfigurationToString(static_cast<EC>(40)), "unknown");
}

TEST(EngineBlockTest, MaterialFromItsName) {
    // Matching ignores case and accepts a name inside longer text. Iron is decided before
    // aluminium, so 'Iron-aluminium alloy' counts as cast iron; swapping that order would change
    // the result.
    const std::pair<const char*, BlockMaterial> cases[] = {
        {"'CAST IRON (grey)'", BlockMaterial::CastIron}, {"'Aluminium'", BlockMaterial::Aluminum},
        {"'Compacted graphite iron'", BlockMaterial::CastIron}, {"'Magnesium alloy'", BlockMaterial::Magnesium},
        {"'Steel'", BlockMaterial::Unknown}, {"'Iron-aluminium alloy'", BlockMaterial::CastIron},
        {"NULL", BlockMaterial::Unknown},
    };
    for (const auto& [name, expected] : cases) {
        EngineBlock block;
        block.fromRow(testing::rowOf(blockRow("'V'", "8", name)));
        EXPECT_EQ(block.material, expected) << name;
    }
    EngineBlock block;
    // The trailing % is the SQL LIKE wildcard, so "cast iron%" also finds longer names that begin
    // with those words.
    EXPECT_EQ(block.materialPattern(), "unknown%");
    block.material = BlockMaterial::CastIron;
    EXPECT_EQ(block.materialPattern(), "cast iron%");
}

// Displacement against a hand calculation: pi/4 x 9.9^2 cm^2 x 9.2 cm = 708.19 cc.
TEST(EngineBlockTest, DerivedFiguresAndJson) {
    EngineBlock block;
    block.fromRow(testing::rowOf(blockRow("'V'", "8", "'Cast Iron'")));
    EXPECT_NEAR(block.displacementPerCylinder(), 708.19, 0.01);
    // Eight cylinders of 708.19 cc make about 5665.5 cc, or 5.67 litres, which the type string
    // rounds to 5.7L.
    EXPECT_NEAR(block.totalDisplacement(), 5665.5, 0.1);
    EXPECT_EQ(block.engineTypeString(), "5.7L V8");

    const nlohmann::json j = block.toJson();
    EXPECT_EQ(j.at("configuration"), "v8");
    // JSON spells the material with an underscore, unlike the "cast iron" used in the SQL pattern.
    // The bore_spacing member likewise travels under the key cylinder_spacing.
    EXPECT_EQ(j.at("material"), "cast_iron");
    EXPECT_EQ(j.at("sleeved"), false);
    EXPECT_EQ(j.at("cylinder_spacing"), 111.8);
    EXPECT_EQ(j.at("main_bearing_count"), 5);
    // Measurements that were NULL in the row leave their keys out altogether instead of writing
    // null.
    EXPECT_FALSE(j.contains("deck_height"));
    EXPECT_FALSE(j.contains("main_bearing_diameter"));
    EXPECT_EQ(j.at("engine_type"), "5.7L V8");
    EngineBlock back;
    back.fromJson(j);
    EXPECT_EQ(back.configuration, EngineConfiguration::V8);
    EXPECT_EQ(back.toJson(), j);

    EngineBlock square;
    square.bore = 86;
    square.stroke = 86;
    square.cylinder_count = 4;
    // With no configuration set, the text falls back to the cylinder count. Four cylinders of 86 x
    // 86 mm give about 1998 cc, shown as 2.0L.
    EXPECT_EQ(square.engineTypeString(), "2.0L 4-cyl");
    EXPECT_DOUBLE_EQ(square.boreStrokeRatio(), 1.0);
    square.stroke = 0;
    // A zero stroke gives a ratio of 0.0, where a plain floating-point division of 86 by 0 would
    // give infinity.
    EXPECT_EQ(square.boreStrokeRatio(), 0.0);
    EXPECT_EQ(square.totalDisplacement(), 0.0);
}

TEST(EngineBlockTest, FromJsonTypeErrorsAfterEarlierKeys) {
    EngineBlock block;
    try {
        // The bore is read before sleeved throws on the number 1, and it stays set afterwards: a
        // failed fromJson does not roll back what it has already read.
        block.fromJson({{"bore", 90.0}, {"sleeved", 1}});
        FAIL();
    } catch (const nlohmann::json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("type must be boolean, but is number"), std::string::npos);
    }
    EXPECT_EQ(block.bore, 90.0);
    // "Cast Iron" is not the JSON spelling, so the material becomes Unknown without an error. A
    // null deck_height is accepted too.
    block.fromJson({{"material", "Cast Iron"}, {"deck_height", nullptr}, {"cylinder_spacing", 100.0}});
    EXPECT_EQ(block.material, BlockMaterial::Unknown);
    EXPECT_EQ(block.bore_spacing, 100.0);
}

TEST(EngineBlockTest, ValidationBounds) {
    EngineBlock valid;
    valid.manufacturer = "M";
    valid.model = "B";
    valid.bore = 86;
    valid.stroke = 86;
    valid.cylinder_count = 4;
    ASSERT_TRUE(valid.validate().empty());

    // Each entry pairs a change with the complete list of messages expected, an empty list meaning
    // still valid. Limits are inclusive, so a bore of 40 or 200 passes. A bore of 0 reports only
    // the "positive" message, not the range message as well. The bearing count is not checked,
    // hence -3 passes.
    testing::expectValidation(valid, {
        {[](EngineBlock& b) { b.bore = 40; }, {}},
        {[](EngineBlock& b) { b.bore = 200; }, {}},
        {[](EngineBlock& b) { b.bore = 39.9; }, {"Bore must be between 40mm and 200mm"}},
        {[](EngineBlock& b) { b.bore = 200.1; }, {"Bore must be between 40mm and 200mm"}},
        {[](EngineBlock& b) { b.bore = 0; }, {"Bore must be positive"}},
        {[](EngineBlock& b) { b.stroke = 0; }, {"Stroke must be positive"}},
        {[](EngineBlock& b) { b.stroke = 201; }, {"Stroke must be between 40mm and 200mm"}},
        {[](EngineBlock& b) { b.cylinder_count = 16; }, {}},
        {[](EngineBlock& b) { b.cylinder_count = 17; }, {"Cylinder count must be between 1 and 16"}},
        {[](EngineBlock& b) { b.cylinder_count = 0; }, {"Cylinder count must be positive"}},
        {[](EngineBlock& b) { b.deck_height = 0; }, {"Deck height must be positive"}},
        {[](EngineBlock& b) { b.bore_spacing = -1; }, {"Cylinder spacing must be positive"}},
        {[](EngineBlock& b) { b.main_bearing_diameter = 0; }, {"Main bearing diameter must be positive"}},
        {[](EngineBlock& b) { b.main_bearing_count = -3; }, {}},
    });
}

TEST(EngineBlockTest, InsertBindsFamilyWordAndMaterialPattern) {
    Database db(":memory:");
    EngineBlock block;
    block.manufacturer = "M";
    block.model = "B";
    block.configuration = EngineConfiguration::V8;
    block.material = BlockMaterial::CastIron;
    // Numbered placeholders pick out single slots of the binding order and return them as columns,
    // so no tables are needed. The update appends the id in slot 16, and the returned 17 is the
    // next free index. V8 is bound as just "V".
    auto stmt = db.getStatement("SELECT ?8 AS family, ?9 AS pattern, ?5 IS NULL AS deck, ?16 AS id");
    block.id = 12;
    EXPECT_EQ(block.bindUpdateParameters(*stmt, 1), 17);
    ASSERT_TRUE(stmt->step());
    const Row row = stmt->currentRow();
    EXPECT_EQ(row.getString("family"), "V");
    EXPECT_EQ(row.getString("pattern"), "cast iron%");
    EXPECT_EQ(row.getInt("deck"), 1);
    EXPECT_EQ(row.getInt("id"), 12);
}

}  // namespace
}  // namespace velmok::database
