#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmok::systems::fuel {

// Atoms per fuel molecule.
struct FuelComposition {
    double carbon_atoms = 0.0;
    double hydrogen_atoms = 0.0;
    double oxygen_atoms = 0.0;
    double nitrogen_atoms = 0.0;
};

// Fuel-vapour heat capacity cp/R = a0 + a1 T + a2 T^2 + a3 T^3 + a4 T^4, and molar mass.
struct FuelVaporThermo {
    std::array<double, 5> cp_over_R_coeffs{};
    double molar_mass_kg_per_mol = 0.0;
};

// Liquid and vapour temperature data (20 numbers), named after the fuel file's members.
struct FuelTemperatureData {
    struct Antoine {
        double A = 0.0, B = 0.0, C = 0.0, T_min_K = 250.0, T_max_K = 450.0;
    } antoine;
    struct Watson {
        double h_vap_ref_J_kg = 0.0, T_ref_K = 0.0, T_critical_K = 0.0, n = 0.38;
    } watson;
    struct Density {
        double rho_ref = 0.0, T_ref_K = 298.15, alpha_per_K = 0.0;
    } density;
    struct Viscosity {
        double A = 0.0, B = 0.0;
    } viscosity;
    struct SurfaceTension {
        double sigma_ref = 0.0, T_ref_K = 298.15, T_critical_K = 0.0;
    } surface_tension;
    struct CpLiquid {
        double c0 = 0.0, c1 = 0.0, c2 = 0.0;
    } cp_liquid;
};

// Laminar flame speed correlation: reference speed Bm + B2 (phi - phi_m)^2, temperature
// exponent alpha0 + alpha1 (phi - 1), pressure exponent beta0 + beta1 (phi - 1), and
// slowing by residual gas (1 - residual_factor * x_residual).
struct FlameSpeedCoefficients {
    double Bm = 0.0;
    double B2 = 0.0;
    double phi_m = 0.0;
    double alpha0 = 2.18;
    double alpha1 = -0.8;
    double beta0 = -0.16;
    double beta1 = 0.22;
    double residual_factor = 2.1;
};

// Ignition delay tau = A_s (octane/100)^octane_exponent (p/101325 Pa)^pressure_exponent exp(Ea_R_K / T).
struct AutoignitionCoefficients {
    double A_s = 0.01768;
    double octane_exponent = 3.402;
    double pressure_exponent = -1.7;
    double Ea_R_K = 3800.0;
};

// One fuel: the figures every engine model needs plus optional data for the
// detailed models. Built from a preset, a fuel-properties file or the configuration.
class FuelProperties {
public:
    // Flame-speed code: 0 when the fuel carries its own coefficients, 2 otherwise.
    static constexpr std::int32_t kFlameSpeedOwnCoefficients = 0;
    static constexpr std::int32_t kFlameSpeedGeneric = 2;
    // Heat a stoichiometric mixture releases per kilogram of its air (J/kg):
    // burning takes the air's oxygen, about 13 MJ per kg of oxygen whatever the
    // fuel, so about 3 MJ per kg of air; fuels that carry oxygen reach 6.6.
    static constexpr double kMinHeatPerAir_J_per_kg = 2.5e6;
    static constexpr double kMaxHeatPerAir_J_per_kg = 7.0e6;

    // Validates the figures; throws std::invalid_argument listing every broken rule.
    FuelProperties(std::string name, double density_kg_per_L, double stoich_afr,
                   double lower_heating_value_J_per_kg, double octane_aki,
                   std::optional<double> octane_ron = std::nullopt,
                   std::optional<double> octane_mon = std::nullopt);

    static FuelProperties gasoline87();
    static FuelProperties gasoline89();
    static FuelProperties gasoline91();
    static FuelProperties gasoline93();
    static FuelProperties e85();
    // The built-in No. 2 diesel used for every diesel engine without a fuel file.
    static FuelProperties diesel2(double cetane_number = 50.0);

    // Reads a fuel-properties JSON file; throws std::runtime_error for file, syntax,
    // missing-member and wrong-kind problems, std::invalid_argument for figures out of range.
    static FuelProperties fromFile(const std::string& path);

    std::string name;
    double density_kg_per_L;
    double stoich_afr;
    double lower_heating_value_J_per_kg;
    double octane_aki;
    std::optional<double> octane_ron;
    std::optional<double> octane_mon;
    double latent_heat_J_per_kg = 0.0;  // 0 when not given
    double cetane_number = 0.0;          // 0 when not given
    std::optional<FuelComposition> composition;
    std::optional<FuelVaporThermo> vapor_thermo;
    std::optional<FuelTemperatureData> temperature_data;
    std::int32_t flame_speed_code = kFlameSpeedGeneric;
    FlameSpeedCoefficients flame_speed;
    AutoignitionCoefficients autoignition;
};

}  // namespace velmok::systems::fuel
