#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/apply_build.hpp"
#include "database/part.hpp"
#include "utils/config/config.hpp"

namespace velmok::database::build_mapping {

// Every configuration write of an apply goes through here, so that each one
// becomes exactly one KeyChange with the value before and after.
struct StagedWriter {
    utils::config::Config& config;
    ApplyResult& result;

    void set(const std::string& key, const nlohmann::json& value);
    void set(const std::string& key, double value);
    void set(const std::string& key, int value);
    void set(const std::string& key, const std::string& value);
    void set(const std::string& key, const char* value);
    void set(const std::string& key, const std::vector<int>& value);
    // Removes the key when it exists, recorded as a change to null.
    void remove(const std::string& key);
    // Writes a dimension or rating taken from a part. One that is zero or
    // negative (a hand-edited catalogue row, say) refuses the build;
    // the first such write is kept in `refusal`. The other members of a part
    // are never written and never judged here.
    void setMeasure(const Part& part, const std::string& key, double value);

    std::optional<std::string> refusal;
};

// Removes the signed clearance of a protruding stack, and its section when
// nothing else is left in it.
void removeStackRecord(StagedWriter& w);

// {"id", "manufacturer", "model"} of the part at "build.parts." + kindKey.
void writeProvenance(StagedWriter& writer, const std::string& kindKey, const Part& part);

// A refusal raised inside a kind step: ends the whole apply with its message.
struct Refusal {
    std::string message;
};

// The kind steps, run in this order by applyBuild when their part is
// selected. `cylinders` is the configuration's count before the apply.
// Also writes the block's cylinder arrangement when it differs from the
// engine's and the block's cylinder count is the one the engine ends with.
void applyEngineBlock(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o, int cylinders,
                      const core::engine::EngineConfig& original);
void applyCrankshaft(StagedWriter& w, const BuildSelection& s);
void applyConnectingRod(StagedWriter& w, const BuildSelection& s);
void applyPiston(StagedWriter& w, const BuildSelection& s, const core::engine::EngineConfig& original);
void applyCamshaft(StagedWriter& w, const BuildSelection& s);
void applyCylinderHead(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o);
// Returns the refusal instead of writing when the build cannot be simulated.
std::optional<Refusal> applyTurbocharger(StagedWriter& w, const BuildSelection& s);
std::optional<Refusal> applySupercharger(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o);
void applyIntakeManifold(StagedWriter& w, const BuildSelection& s);

// Firing order text "1-3-4-2" to numbers; empty when any piece fails.
std::vector<int> parseFiringOrder(const std::string& text);
// True for an array of at least five [angle, lift] number pairs with angles
// strictly rising within -180..180 and lifts not negative.
bool lobeArraySuitsProfileKey(const nlohmann::json& value);

}  // namespace velmok::database::build_mapping
