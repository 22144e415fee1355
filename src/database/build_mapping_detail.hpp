#pragma once

#include <cmath>
#include <string>
#include <utility>

#include "database/build_mapping.hpp"
#include "utils/config/json_text.hpp"

// Helpers the kind steps share between their source files.
namespace velmok::database::build_mapping::detail {

// A catalogue's JSON column, as the library reads it but within the program's
// nesting limit; anything unreadable is a discarded value.
inline nlohmann::json catalogueJson(const std::string& text) {
    return utils::config::parseJsonTextOrDiscarded(text, {/*refuseRepeatedMembers=*/false,
                                                          /*refuseTextAfterValue=*/true});
}

inline void note(StagedWriter& w, std::string text) { w.result.notes.push_back(std::move(text)); }

// Rounds a written figure to whole parts of a unit (half away from zero):
// dividing the whole count gives the double nearest the decimal, so the file
// holds the figure and not the arithmetic's noise.
inline double roundedTo(double value, double partsPerUnit) { return std::round(value * partsPerUnit) / partsPerUnit; }
inline constexpr double kPartsPerMm = 1000.0;     // 0.001 mm
inline constexpr double kPartsPerRatio = 1000.0;  // 0.001
inline constexpr double kPartsPerCc = 100.0;      // 0.01 cc

inline constexpr double kMmPerMetre = 1.0 / 0.001;

// Removes a section a removal left empty, and each enclosing one that it
// leaves empty in turn: an empty object would itself read as an unrecognised key.
inline void removeEmptySection(StagedWriter& w, std::string section) {
    for (;;) {
        const auto* left = w.config.findKey(section);
        if (left == nullptr || !left->is_object() || !left->empty()) return;
        w.remove(section);
        const auto dot = section.rfind('.');
        if (dot == std::string::npos) return;
        section.resize(dot);
    }
}

}  // namespace velmok::database::build_mapping::detail
