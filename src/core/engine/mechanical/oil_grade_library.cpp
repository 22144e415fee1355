#include "core/engine/mechanical/oil_grade_library.hpp"

#include <cctype>

namespace velmok::core::engine::mechanical {

const std::unordered_map<std::string, OilProperties>& OilGradeLibrary::grades() {
    static const std::unordered_map<std::string, OilProperties> table{
        {"0W-16", {1.45e-5, 1080.0, 152.0, 363.15}}, {"0W-20", {1.8e-5, 1100.0, 155.0, 363.15}},
        {"5W-20", {2.0e-5, 1110.0, 156.0, 363.15}},  {"5W-30", {2.5e-5, 1130.0, 158.0, 363.15}},
        {"5W-40", {3.0e-5, 1145.0, 160.0, 363.15}},  {"10W-30", {2.9e-5, 1140.0, 159.0, 363.15}},
        {"10W-40", {3.41e-5, 1157.0, 161.0, 363.15}}, {"15W-40", {4.0e-5, 1170.0, 162.0, 363.15}},
        {"15W-50", {4.5e-5, 1185.0, 163.0, 363.15}}, {"20W-50", {5.2e-5, 1200.0, 165.0, 363.15}},
    };
    return table;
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
