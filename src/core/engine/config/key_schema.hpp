#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmok::core::engine::schema {

// Which class of engine-configuration key a dotted path belongs to.
enum class KeyClass { Simulated = 0, Metadata = 1, Recorded = 2, Unknown = 3 };

// Keys the simulation reads (the order breaks ties between equally close suggestions).
extern const std::array<std::string_view, 289> kSimulatedKeys;
// Keys kept in the document but not simulated.
extern const std::array<std::string_view, 8> kRecordedKeys;
// Descriptive keys.
extern const std::array<std::string_view, 8> kMetadataKeys;
// Prefixes whose whole subtree is descriptive.
extern const std::array<std::string_view, 4> kMetadataSubtrees;

KeyClass classify(const std::string& key);

// Appends the dotted leaf paths of a JSON value below a prefix, depth first in key order.
void collectLeaves(const nlohmann::json& value, const std::string& prefix,
                   std::vector<std::string>& out);

// Deepest nesting of objects and arrays an engine configuration may have.
inline constexpr std::size_t kMaxNestingDepth = 64;

// True when objects and arrays nest deeper than the limit (checked without recursion).
bool nestedDeeperThan(const nlohmann::json& value, std::size_t limit);

// The closest known key for an unknown one, or empty when none is close enough.
std::string suggestKey(const std::string& key);

// The sentence naming every unrecognised key, or empty when all keys are known.
std::string unknownKeysMessage(const nlohmann::json& root);

}  // namespace velmok::core::engine::schema
