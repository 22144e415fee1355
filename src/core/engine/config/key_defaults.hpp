#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmok::core::engine::schema {

// What the simulation takes for a key it reads when the key is absent.
struct KeyDefault {
    std::string_view key;
    nlohmann::json value;
};

// Defaults taken from the values the readers themselves start from, so the key
// reference can be checked against them.
const std::vector<KeyDefault>& keyDefaults();

// The default of one key, or empty when the table does not hold it.
std::optional<nlohmann::json> defaultOf(std::string_view key);

}  // namespace velmok::core::engine::schema
