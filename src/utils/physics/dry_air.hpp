#pragma once

namespace velmok::utils::physics::dry_air {

// Dry air as an ideal gas of constant heat capacity: the one set of figures
// every layer that breathes, compresses or burns air takes. Molar mass of the
// US Standard Atmosphere (1976); the gas constant is 8.314462618 J/(mol K) over it.
inline constexpr double kMolarMass_kg_per_mol = 0.0289644;
inline constexpr double kGasConstant = 287.058;             // J/(kg K)
inline constexpr double kCp = 1005.0;                       // J/(kg K)
inline constexpr double kGamma = 1.4;

}  // namespace velmok::utils::physics::dry_air
