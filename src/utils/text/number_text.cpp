#include "utils/text/number_text.hpp"

#include <cstdio>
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

}  // namespace velmok::utils
