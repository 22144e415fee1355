#pragma once

#include <string>
#include <unordered_map>

namespace velmok::core::engine::mechanical {

// Vogel viscosity law eta = A exp(B / (T - C)).
struct OilProperties {
    double A = 3.41e-5;            // Pa s
    double B = 1157.0;             // K
    double C = 161.0;              // K
    double referenceTemp = 363.15; // K
};

class OilGradeLibrary {
public:
    // Process-wide table of SAE grades, built once on first use.
    static const std::unordered_map<std::string, OilProperties>& grades();

    // Blanks removed, upper-cased, and "-" inserted after the first "W" when the
    // text has no "-" and the "W" is not its last character ("10w40" -> "10W-40").
    static std::string normaliseGrade(const std::string& text);
};

}  // namespace velmok::core::engine::mechanical
