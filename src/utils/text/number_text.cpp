#include "utils/text/number_text.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace velmok::utils {

std::string sixDecimalText(double value) {
    // "%f" of the largest double needs 316 characters.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", value);
    return buf;
}

std::string streamText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string exactText(double value) {
    // As the stream writes it, with as many more digits as reading it back needs.
    char buf[64];
    for (int digits = 6; digits < 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, value);
        if (std::strtod(buf, nullptr) == value) return buf;
    }
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

}  // namespace velmok::utils
