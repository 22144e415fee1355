/*
 * Evaluates engine friction as a mean effective pressure from four coefficients, and derives
 * mechanical efficiency from such a pressure. Coefficients come from the caller or from a table
 * keyed by engine class, and the constructor validates them before a model can be used. The lookup
 * and the efficiency calculation are static and need no model.
 */
#include "core/engine/mechanical/chen_flynn_friction_model.hpp"

#include "utils/text/number_text.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

namespace velmok::core::engine::mechanical {
namespace {

struct TypicalRow {
    std::string_view engineClass;
    ChenFlynnFrictionModel::Coefficients coefficients;
};

// Columns are A, B, C and D in the units of Coefficients. The rows lie within the ranges of
// validateCoefficients; a new row must too, or constructing a model from it throws. The array size
// has to grow with the rows.
constexpr std::array<TypicalRow, 9> kTypicalCoefficients{{
    {"gasoline_modern", {30000.0, 0.004, 8000.0, 80.0}},
    {"gasoline_dohc_4v", {57267.0, 0.00192, 3720.0, 79.3}},
    {"gasoline_sohc_2v", {59957.0, 0.00259, 4187.0, 100.3}},
    {"gasoline_pushrod_2v", {53925.0, 0.002, 2762.0, 78.0}},
    {"gasoline_performance", {35000.0, 0.005, 10000.0, 140.0}},
    {"gasoline_conservative", {45000.0, 0.006, 12000.0, 150.0}},
    {"side_valve", {52480.0, 0.00344, 2843.0, 117.5}},
    {"diesel_light", {50000.0, 0.004, 12000.0, 120.0}},
    {"diesel_heavy", {60000.0, 0.003, 14000.0, 150.0}},
}};

// Both limits are themselves accepted.
bool outside(double v, double lo, double hi) { return v < lo || v > hi; }

}  // namespace

ChenFlynnFrictionModel::ChenFlynnFrictionModel(const Coefficients& coefficients)
    : coefficients_(coefficients) {
    validateCoefficients(coefficients_);
}

void ChenFlynnFrictionModel::validateCoefficients(const Coefficients& c) {
    if (outside(c.A, 10000.0, 100000.0) || outside(c.B, 0.001, 0.01) ||
        outside(c.C, 1000.0, 15000.0) || outside(c.D, 20.0, 250.0)) {
        throw std::invalid_argument("Invalid Chen-Flynn coefficients");
    }
}

ChenFlynnFrictionModel::Coefficients ChenFlynnFrictionModel::getTypicalCoefficients(
    const std::string& engineClass) {
    // The name must match exactly, including case; there is no fallback row.
    for (const auto& row : kTypicalCoefficients) {
        if (row.engineClass == engineClass) return row.coefficients;
    }
    throw std::invalid_argument("Unknown engine type: " + engineClass);
}

double ChenFlynnFrictionModel::calculateMechanicalEfficiency(double fmep, double imep) {
    if (!(imep > 0.0)) throw std::invalid_argument("IMEP must be positive");
    const double eta = 1.0 - fmep / imep;
    // Friction of 150000 Pa against an IMEP of 1000000 Pa gives 0.85. Friction above the IMEP
    // makes the result negative and negative friction pushes it over 1; both throw runtime_error,
    // while a bad IMEP throws invalid_argument.
    if (eta < 0.0 || eta > 1.0) {
        throw std::runtime_error("Calculated mechanical efficiency is unreasonable: " + utils::sixDecimalText(eta));
    }
    return eta;
}

// Using the "gasoline_modern" row with a 6 MPa peak and 10 m/s piston speed, the terms are 30000 +
// 24000 + 80000 + 8000 = 142000 Pa.
double ChenFlynnFrictionModel::calculateFmep(double peakPressure, double meanPistonSpeed) const {
    const auto& c = coefficients_;
    return c.A + c.B * peakPressure + c.C * meanPistonSpeed +
           c.D * meanPistonSpeed * meanPistonSpeed;
}

}  // namespace velmok::core::engine::mechanical
