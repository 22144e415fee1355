#pragma once

#include <string>
#include <unordered_map>

namespace velmok::core::engine::mechanical {

// Vogel viscosity law eta = A exp(B / (T - C)).
struct OilProperties {
    double A = 0.0;                 // Pa s
    double B = 0.0;                 // K
    double C = 0.0;                 // K
    double referenceTemp = 363.15;  // K
};

class OilGradeLibrary {
public:
    // Process-wide table of SAE grades, built once on first use.
    static const std::unordered_map<std::string, OilProperties>& grades();

    // The 10W-40 oil: the grade of a file that names none, and of a name not in
    // the table, and the oil the friction law's coefficients stand for.
    static OilProperties defaultOil();

    // Blanks removed, upper-cased, and "-" inserted after the first "W" when the
    // text has no "-" and the "W" is not its last character ("10w40" -> "10W-40").
    static std::string normaliseGrade(const std::string& text);
};

}  // namespace velmok::core::engine::mechanical
