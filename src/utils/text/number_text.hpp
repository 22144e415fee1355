#pragma once

#include <string>

namespace velmok::utils {

// A number as printf's "%f" writes it: fixed notation, six decimals. Error
// messages quote bad input this way.
std::string sixDecimalText(double value);

// A number as an output stream writes it by default: six significant digits,
// switching to exponent notation for very large or small magnitudes.
std::string streamText(double value);

}  // namespace velmok::utils
