#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/engine/config/engine_config.hpp"
#include "database/camshaft.hpp"
#include "database/connecting_rod.hpp"
#include "database/crankshaft.hpp"
#include "database/cylinder_head.hpp"
#include "database/engine_block.hpp"
#include "database/intake_manifold.hpp"
#include "database/piston.hpp"
#include "database/supercharger.hpp"
#include "database/turbocharger.hpp"

namespace velmok::database {

// A build: at most one catalogue part of each kind, each a full copy.
struct BuildSelection {
    std::optional<EngineBlock> engineBlock;
    std::optional<Crankshaft> crankshaft;
    std::optional<ConnectingRod> connectingRod;
    std::optional<Piston> piston;
    std::optional<CylinderHead> cylinderHead;
    std::optional<Camshaft> camshaft;
    std::optional<Turbocharger> turbocharger;
    std::optional<Supercharger> supercharger;
    std::optional<IntakeManifold> intakeManifold;

    bool empty() const;
};

struct ApplyOptions {
    double gasketThicknessMm = 1.0;  // head gasket written into the compression-ratio keys
    double gasketBoreMm = 0.0;       // not above 0: the block bore plus 1 mm
    bool allowCylinderCountChange = false;
    std::optional<double> superchargerDriveRatio;
};

// One configuration write: the value before (null when the key was absent)
// and after (null when the key was removed).
struct KeyChange {
    std::string key;
    nlohmann::json previous;
    nlohmann::json value;

    bool operator==(const KeyChange&) const = default;
};

struct ApplyResult {
    bool ok = false;
    std::string message;  // refusal or validation text; empty on success
    std::vector<KeyChange> changes;
    std::vector<std::string> notes;

    ApplyResult() = default;
    ApplyResult(ApplyResult&&) noexcept = default;
    ApplyResult& operator=(ApplyResult&&) noexcept = default;
    ApplyResult(const ApplyResult&) = default;
    ApplyResult& operator=(const ApplyResult&) = default;
    bool operator==(const ApplyResult&) const = default;
};

// Writes the keys the selected parts determine into a working copy of the
// definition, records every write, validates the whole changed document and
// only then replaces the caller's document. A refusal or a failed validation
// leaves `config` exactly as it was; other exceptions propagate, also with
// `config` untouched. Running it on a copy predicts the real apply exactly.
ApplyResult applyBuild(core::engine::EngineConfig& config, const BuildSelection& selection,
                       const ApplyOptions& options);

}  // namespace velmok::database
