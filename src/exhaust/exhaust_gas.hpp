#pragma once

namespace velmok::exhaust::gas {

// Burnt gas treated as an ideal gas of fixed composition: the figures every
// exhaust-side flow model (tuning, back pressure, turbine, wastegate) shares.
inline constexpr double kGasConstant = 300.0;  // J/(kg K)
inline constexpr double kGamma = 1.33;
inline constexpr double kCp = 1100.0;  // J/(kg K)

// (gamma - 1) / gamma: exponent of the isentropic temperature ratio over a
// pressure ratio.
inline constexpr double kIsentropicExponent = 0.33 / 1.33;

// (2 / (gamma + 1))^(gamma / (gamma - 1)): at or below this downstream to
// upstream pressure ratio an orifice is choked.
inline constexpr double kCriticalPressureRatio = 0.5403640176359497;

// Exponents of the subsonic orifice flow function,
// sqrt(2 gamma / (gamma - 1) (r^(2/gamma) - r^((gamma + 1)/gamma))).
inline constexpr double kTwoOverGamma = 1.5037593984962405;
inline constexpr double kGammaPlusOneOverGamma = 1.7518796992481203;
inline constexpr double kTwoGammaOverGammaMinusOne = 8.060606060606059;

}  // namespace velmok::exhaust::gas
