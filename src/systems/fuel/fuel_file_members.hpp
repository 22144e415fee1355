#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace velmok::systems::fuel {

// The sentence naming every member of a fuel-properties file that no reader
// takes, each with the nearest accepted name of its object where one is close
// ("'h_vap_kj_per_kg' (did you mean 'h_vap_kJ_per_kg'?)"), or empty when the
// file names only members it reads. A misspelt member would otherwise be
// dropped and its figure taken from a default without a word.
std::string unknownFuelFileMembers(const nlohmann::json& doc);

}  // namespace velmok::systems::fuel
