/*
 * Joins the three numbers with dots and appends the suffix, which brings its own dash, giving
 * "0.1.0-alpha".
 */
#include "platform/version.hpp"

namespace velmok::utils {

namespace {
constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 1;
constexpr int kVersionPatch = 0;
constexpr const char* kVersionSuffix = "-alpha";
}  // namespace

std::string getVersionString() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionPatch) + kVersionSuffix;
}

}  // namespace velmok::utils
