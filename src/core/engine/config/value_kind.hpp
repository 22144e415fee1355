#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velmok::core::engine::schema {

// The JSON kind a configuration key must hold. Readers with a default would
// otherwise put their default in place of a value of the wrong kind without a
// word, so the loader refuses it instead.
enum class ValueKind { Any, Number, Boolean, Text, NumberList, List };

// The kind a known key must hold (Any for keys nothing reads, descriptive
// keys and the ECU section, which its own reader checks in full).
ValueKind expectedKind(const std::string& key);

bool holdsKind(const nlohmann::json& value, ValueKind kind);

// "a number", "true or false", "text", "a list of numbers", "a list".
const char* kindInWords(ValueKind kind);

// The value's kind in words with a short quote of it: text "86", a list, ...
std::string describeValue(const nlohmann::json& value);

// One sentence naming every known key whose value has the wrong kind, with
// the kind it must have; empty when every value fits.
std::string wrongKindsMessage(const nlohmann::json& root);

}  // namespace velmok::core::engine::schema
