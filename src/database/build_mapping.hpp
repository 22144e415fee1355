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

// {"id", "manufacturer", "model"} of the part at "build.parts." + kindKey,
// with the part's `figures` (an object) merged in.
void writeProvenance(StagedWriter& writer, const std::string& kindKey, const Part& part,
                     const nlohmann::json& figures = nlohmann::json::object());

// Writes a computed piston-to-deck clearance (mm) into the compression-ratio
// block: a protruding stack is clamped to 0 there, with a note, and its signed
// figure recorded under kStackDeckClearanceKey for the deck and quench findings.
void writeDeckClearance(StagedWriter& w, double clearanceMm);

// After an apply that is not a whole block, piston and head build, keeps the
// compression-ratio block the definition already has describing the engine it
// now holds: figures the parts supply, a clearance moved by a changed stroke
// or rod, and notes for what cannot be known. Never creates the block.
void followCompressionStack(StagedWriter& w, const BuildSelection& s, const core::engine::EngineConfig& original,
                            const core::engine::EngineConfig& working);

// After an apply that changed the bore or stroke of an engine whose ratio is
// stated (no compression-ratio block): the stated ratio follows the new swept
// volume over the clearance volume it implies, with a note.
void followStatedCompressionRatio(StagedWriter& w, const core::engine::EngineConfig& original,
                                  const core::engine::EngineConfig& working);

// A refusal raised inside a kind step: ends the whole apply with its message.
struct Refusal {
    std::string message;
};

// The kind steps, run in this order by applyBuild when their part is
// selected. `cylinders` is the configuration's count before the apply.
// Also writes the block's cylinder arrangement when it differs from the
// engine's and the block's cylinder count is the one the engine ends with.
// Writes no stroke where the definition records a fitted crankshaft.
void applyEngineBlock(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o, int cylinders,
                      const core::engine::EngineConfig& original);
void applyCrankshaft(StagedWriter& w, const BuildSelection& s);
void applyConnectingRod(StagedWriter& w, const BuildSelection& s);
void applyPiston(StagedWriter& w, const BuildSelection& s, const core::engine::EngineConfig& original);
void applyCamshaft(StagedWriter& w, const BuildSelection& s);
void applyCylinderHead(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o);
// Returns the refusal instead of writing when the build cannot be simulated.
// The charger steps size the charger to the engine: `original` gives its air.
std::optional<Refusal> applyTurbocharger(StagedWriter& w, const BuildSelection& s,
                                        const core::engine::EngineConfig& original);
std::optional<Refusal> applySupercharger(StagedWriter& w, const BuildSelection& s, const ApplyOptions& o,
                                         const core::engine::EngineConfig& original);
void applyIntakeManifold(StagedWriter& w, const BuildSelection& s);

// Firing order text "1-3-4-2" to numbers; empty when any piece fails.
std::vector<int> parseFiringOrder(const std::string& text);
// True for an array of at least five [angle, lift] number pairs with angles
// strictly rising within -180..180 and lifts not negative.
bool lobeArraySuitsProfileKey(const nlohmann::json& value);

}  // namespace velmok::database::build_mapping
