#pragma once

#include <string>

#include "database/camshaft.hpp"
#include "database/engine_block.hpp"
#include "database/part.hpp"
#include "database/supercharger.hpp"

namespace velmok::ui::panels {

// Display summary of one catalogue record; the browser keeps only these and
// reads the full record again by id when an operation needs it.
struct PartNode {
    std::string id;            // decimal text of the catalogue id
    std::string name;          // manufacturer, blank, model; "(unknown)" when both are empty
    std::string specs;         // one-line summary by category
    std::string manufacturer;  // empty when the catalogue has none
    std::string category;      // browser category key
    float price = 0.0f;        // new price; 0 when the record has none
    float usedPrice = 0.0f;    // used price; 0 when the record has none
    // The row shows the used price: a price bound let the part in on it alone.
    bool showsUsedPrice = false;
    bool favorite = false;
};

inline constexpr const char* kUnknownPartName = "(unknown)";

// Manufacturer, one blank, model; "(unknown)" when both are empty.
std::string partDisplayName(const database::Part& part);

// "8-cyl v8 5733cc": the swept volume truncated to whole cubic centimetres.
std::string engineBlockSpecs(const database::EngineBlock& block);
// "224/230 @0.050, 12.7 mm lift, 112 LSA".
std::string camshaftSpecs(const database::Camshaft& cam);
// "roots, 112 ci", or the type alone without a displacement.
std::string superchargerSpecs(const database::Supercharger& charger);

PartNode makePartNode(const database::Part& part, const std::string& categoryKey, std::string specs,
                      bool favorite);

// A price bound admits a part on its new or its used price. When the new
// price fails a bound (or is missing) and the used one meets them all, the
// row shows the used price; bounds of 0 or less are not set.
void notePriceThatMatched(PartNode& node, double minPrice, double maxPrice);

// The text of a part-list row: "[maker] name" (or the name alone without a
// maker) and, with a price, " $" and the whole dollars ("$450 used" for a
// used price shown).
std::string partRowLabel(const PartNode& node);
// Its two halves: "[maker] name", and "$" with the whole dollars (empty without a price).
std::string partRowName(const PartNode& node);
std::string partRowPrice(const PartNode& node);

}  // namespace velmok::ui::panels
