/*
 * Turns catalogue records into the short texts the parts browser shows. makePartNode condenses a
 * record into a PartNode, taking a specs line that one of the specs functions can supply.
 * notePriceThatMatched may then flag the node's used price, and the row functions read that flag,
 * so it has to run before a row's text is made. A price of 0 stands for no price throughout.
 */
#include "ui/parts/part_node.hpp"

#include "ui/parts/selected_build_part.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace velmok::ui::panels {

namespace {

// Truncation toward zero into an int; values beyond its range (only from a
// broken catalogue row) saturate instead of being undefined.
int truncatedInt(double value) {
    // NaN would pass both range tests below unnoticed, and converting it to int is undefined, so
    // it is answered first with 0.
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

}  // namespace

std::string partDisplayName(const database::Part& part) {
    std::string name = part.manufacturer + " " + part.model;
    if (name == " ") return kUnknownPartName;
    return name;
}

std::string engineBlockSpecs(const database::EngineBlock& block) {
    // With bore and stroke in mm the product is in cubic mm, and dividing by 1000 gives cc per
    // cylinder: bore 101.6, stroke 88.4 and 8 cylinders give about 716.69 cc each, 5733.5
    // together, shown as 5733cc.
    const double cc = block.bore * (std::numbers::pi / 4.0) * block.bore * block.stroke / 1000.0 *
                      static_cast<double>(block.cylinder_count);
    return std::to_string(block.cylinder_count) + "-cyl " +
           database::engineConfigurationToString(block.configuration) + " " + std::to_string(truncatedInt(cc)) +
           "cc";
}

std::string camshaftSpecs(const database::Camshaft& cam) {
    using database::part_detail::formatNumber;
    return formatNumber(cam.intake_duration_050) + "/" + formatNumber(cam.exhaust_duration_050) + " @0.050, " +
           formatNumber(cam.intake_lift) + " mm lift, " + formatNumber(cam.lsa) + " LSA";
}

std::string superchargerSpecs(const database::Supercharger& charger) {
    std::string text = database::superchargerTypeToString(charger.type);
    if (charger.displacement_ci) text += ", " + database::part_detail::formatNumber(*charger.displacement_ci) + " ci";
    return text;
}

PartNode makePartNode(const database::Part& part, const std::string& categoryKey, std::string specs,
                      bool favorite) {
    PartNode node;
    node.id = std::to_string(part.id);
    node.name = partDisplayName(part);
    node.specs = std::move(specs);
    node.manufacturer = part.manufacturer;
    node.category = categoryKey;
    node.price = part.price_new ? finiteCost(*part.price_new) : 0.0f;
    node.usedPrice = part.price_used ? finiteCost(*part.price_used) : 0.0f;
    node.favorite = favorite;
    return node;
}

std::string partRowName(const PartNode& node) {
    return node.manufacturer.empty() ? node.name : "[" + node.manufacturer + "] " + node.name;
}

void notePriceThatMatched(PartNode& node, double minPrice, double maxPrice) {
    const bool bounded = minPrice > 0.0 || maxPrice > 0.0;
    const auto meets = [&](float price) {
        return price > 0.0f && (minPrice <= 0.0 || price >= minPrice) && (maxPrice <= 0.0 || price <= maxPrice);
    };
    // With just a maximum of 500 set, a part at 800 new and 450 used fails on its new price and
    // passes on its used one, so the flag is set. With neither bound set the flag is cleared, and
    // a missing price, held as 0, meets no bound.
    node.showsUsedPrice = bounded && !meets(node.price) && meets(node.usedPrice);
}

std::string partRowPrice(const PartNode& node) {
    const float shown = node.showsUsedPrice ? node.usedPrice : node.price;
    if (shown <= 0.0f) return {};
    // %.0f of the truncated value: whole dollars, no separators, any size.
    char dollars[64];
    // Truncating first matters because %.0f rounds: 449.99 shows as $449, not $450. The largest
    // float has 39 digits, so the buffer has room for it with the sign and the suffix.
    std::snprintf(dollars, sizeof dollars, node.showsUsedPrice ? "$%.0f used" : "$%.0f",
                  std::trunc(static_cast<double>(shown)));
    return dollars;
}

std::string partRowLabel(const PartNode& node) {
    const std::string price = partRowPrice(node);
    return price.empty() ? partRowName(node) : partRowName(node) + " " + price;
}

std::string buildCostText(const std::vector<SelectedBuildPart>& parts, float total) {
    char text[128];
    std::snprintf(text, sizeof text, "Est. Cost (new prices):  $%.0f", static_cast<double>(total));
    std::string line = text;
    // Written as a negation so that a NaN cost counts as unpriced too.
    const auto unpriced = std::count_if(parts.begin(), parts.end(), [](const SelectedBuildPart& p) { return !(p.cost > 0.0f); });
    if (unpriced == 1) line += " (1 part without a new price not counted)";
    else if (unpriced > 1) line += " (" + std::to_string(unpriced) + " parts without a new price not counted)";
    return line;
}

}  // namespace velmok::ui::panels
