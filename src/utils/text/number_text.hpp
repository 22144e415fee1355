#pragma once

#include <string>

namespace velmok::utils {

// A number as printf's "%f" writes it: fixed notation, six decimals. Error
// messages quote bad input this way.
std::string sixDecimalText(double value);

// A number as an output stream writes it by default: six significant digits,
// switching to exponent notation for very large or small magnitudes.
std::string streamText(double value);

// The number as the stream writes it, with the further digits it needs to
// read back exactly ("0.0099999999", "223.14999999999998"): what a refusal prints when the stream's six digits
// would round the value on to the bound it fails.
std::string exactText(double value);

}  // namespace velmok::utils
