#pragma once

#include <string>

namespace velmok::utils {

// The program's version text, "major.minor.patch-alpha".
std::string getVersionString();

}  // namespace velmok::utils
