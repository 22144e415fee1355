#include "core/engine/mechanical/oil_grade_library.hpp"

#include <cctype>
#include <cmath>

namespace velmok::core::engine::mechanical {

namespace {

constexpr double kCelsiusToKelvin = 273.15;

// Density of an engine oil (kg/m3) at a temperature (deg C): 860 at 15 deg C,
// falling 0.62 kg/m3 per kelvin, as mineral and synthetic base stocks do.
double oilDensity(double celsius) { return 860.0 - 0.62 * (celsius - 15.0); }

// Vogel constants through two kinematic viscosities (mm2/s) at 40 and 100 deg C
// for a chosen offset C (K): B from the ratio, A from the 100 deg C figure.
OilProperties vogelThrough(double kv40, double kv100, double offsetK) {
    const double eta40 = kv40 * 1e-6 * oilDensity(40.0);
    const double eta100 = kv100 * 1e-6 * oilDensity(100.0);
    const double t40 = 40.0 + kCelsiusToKelvin - offsetK;
    const double t100 = 100.0 + kCelsiusToKelvin - offsetK;
    const double b = std::log(eta40 / eta100) / (1.0 / t40 - 1.0 / t100);
    return {eta100 / std::exp(b / t100), b, offsetK, 363.15};
}

// Middle of the SAE J300 kinematic band at 100 deg C (mm2/s) of a hot grade.
constexpr double kSae16 = (6.1 + 8.2) / 2.0;
constexpr double kSae20 = (6.9 + 9.3) / 2.0;
constexpr double kSae30 = (9.3 + 12.5) / 2.0;
constexpr double kSae40 = (12.5 + 16.3) / 2.0;
constexpr double kSae50 = (16.3 + 21.9) / 2.0;

}  // namespace

// Each grade: the middle of its hot band, a typical 40 deg C figure of oils
// sold under it (a lower winter number, a higher viscosity index, a thinner
// oil at 40 deg C), and a Vogel offset C for each grade, higher for the thicker
// ones: the curve passes through both figures whatever C is, which bends it
// between and beyond them.
const std::unordered_map<std::string, OilProperties>& OilGradeLibrary::grades() {
    static const std::unordered_map<std::string, OilProperties> table{
        {"0W-16", vogelThrough(35.0, kSae16, 152.0)},   {"0W-20", vogelThrough(44.0, kSae20, 155.0)},
        {"5W-20", vogelThrough(47.0, kSae20, 156.0)},   {"5W-30", vogelThrough(64.0, kSae30, 158.0)},
        {"5W-40", vogelThrough(86.0, kSae40, 160.0)},   {"10W-30", vogelThrough(70.0, kSae30, 159.0)},
        {"10W-40", defaultOil()},                      {"15W-40", vogelThrough(108.0, kSae40, 162.0)},
        {"15W-50", vogelThrough(140.0, kSae50, 163.0)}, {"20W-50", vogelThrough(160.0, kSae50, 165.0)},
    };
    return table;
}

OilProperties OilGradeLibrary::defaultOil() {
    static const OilProperties tenW40 = vogelThrough(95.0, kSae40, 161.0);
    return tenW40;
}

std::string OilGradeLibrary::normaliseGrade(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (unsigned char ch : text) {
        if (std::isspace(ch)) continue;
        out.push_back(static_cast<char>(std::toupper(ch)));
    }
    if (out.find('-') == std::string::npos) {
        const auto w = out.find('W');
        if (w != std::string::npos && w + 1 < out.size()) {
            std::string withDash = out.substr(0, w + 1);
            withDash.push_back('-');
            withDash.append(out, w + 1, std::string::npos);
            return withDash;
        }
    }
    return out;
}

}  // namespace velmok::core::engine::mechanical
