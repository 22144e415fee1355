#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

enum class EngineConfiguration : int {
    Inline3 = 0, Inline4, Inline5, Inline6, V6, V8, V10, V12, Flat4, Flat6, W12, W16, Unknown
};

enum class BlockMaterial : int { CastIron = 0, Aluminum, Magnesium, Unknown };

std::string engineConfigurationToString(EngineConfiguration value);
EngineConfiguration stringToEngineConfiguration(const std::string& text);
// "inline", "V", "flat", "W" or "unknown".
std::string engineConfigurationFamily(EngineConfiguration value);
std::string blockMaterialToString(BlockMaterial value);
BlockMaterial stringToBlockMaterial(const std::string& text);

// The forms a layout takes in the catalogue's `configuration` column: the
// family word with the cylinder count (what the catalogue writes), the
// layout's key and its short name. Null for Unknown.
struct EngineLayoutForms {
    const char* key;
    const char* shortName;
    const char* family;
    int cylinders;
};
const EngineLayoutForms* engineLayoutForms(EngineConfiguration value);
// Pattern for "LOWER(name) LIKE ?" that matches the material's name: "cast iron%" and so on.
std::string blockMaterialPattern(BlockMaterial value);

class EngineBlock : public Part {
public:
    EngineBlock() : Part(PartCategory::EngineBlock) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    double displacementPerCylinder() const;  // cc
    double totalDisplacement() const;        // cc
    double boreStrokeRatio() const;
    std::string engineTypeString() const;
    // Pattern for "LOWER(name) LIKE ?": "cast iron%" and so on.
    std::string materialPattern() const;

    double bore = 0.0;    // mm
    double stroke = 0.0;  // mm
    int cylinder_count = 0;
    EngineConfiguration configuration = EngineConfiguration::Unknown;
    std::optional<double> deck_height;  // mm
    BlockMaterial material = BlockMaterial::Unknown;
    bool sleeved = false;
    std::optional<double> bore_spacing;           // mm
    std::optional<double> main_bearing_diameter;  // mm
    std::optional<int> main_bearing_count;
};

}  // namespace velmok::database
