#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace velmok::ui::panels {

// The browser's own category keys, in tree order, and the labels the tree
// shows for them. Builds, compare marks, favourites and profiles store the
// keys, never the catalogue's record categories.
inline constexpr std::size_t kCategoryCount = 9;
inline constexpr std::array<const char*, kCategoryCount> kCategoryKeys{
    "ENGINES",         "CYLINDER_HEADS", "CAMSHAFTS",     "INTAKE_MANIFOLDS", "PISTONS",
    "CONNECTING_RODS", "CRANKSHAFTS",    "TURBOCHARGERS", "SUPERCHARGERS"};
inline constexpr std::array<const char*, kCategoryCount> kCategoryLabels{
    "Engines", "Cyl Heads", "Camshafts", "Intake", "Pistons", "Rods", "Cranks", "Turbo", "Supercharger"};

inline bool isCategoryKey(const std::string& key) {
    for (const char* k : kCategoryKeys) {
        if (key == k) return true;
    }
    return false;
}

}  // namespace velmok::ui::panels
