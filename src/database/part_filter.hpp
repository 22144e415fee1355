#pragma once

#include <optional>
#include <string>

#include "database/camshaft.hpp"
#include "database/connecting_rod.hpp"
#include "database/cylinder_head.hpp"
#include "database/engine_block.hpp"
#include "database/intake_manifold.hpp"
#include "database/statement.hpp"
#include "database/turbocharger.hpp"

namespace velmok::database {

// Optional criteria that narrow a catalogue list query. The member order is
// the order in which fragments are written and values bound, so the
// placeholders of buildWhereClause and the values of bindParameters line up.
// A filter knows nothing of the part kind: a criterion whose column the
// queried view lacks makes the statement fail to prepare.
struct PartFilter {
    std::optional<std::string> manufacturer;  // exact maker name
    std::optional<std::string> model;         // substring (LIKE wildcards pass through)
    std::optional<double> minPrice;           // dollars, new or used
    std::optional<double> maxPrice;           // dollars, new or used
    std::optional<double> maxWeight;          // as stored
    std::optional<int> cylinderCount;
    std::optional<EngineConfiguration> configuration;
    std::optional<double> minDisplacement;  // cc
    std::optional<double> maxDisplacement;  // cc
    std::optional<double> minBore;          // mm
    std::optional<double> maxBore;          // mm
    std::optional<double> minStroke;        // mm
    std::optional<double> maxStroke;        // mm
    std::optional<BlockMaterial> material;
    std::optional<ValveConfiguration> valveConfiguration;  // matches the whole cam-layout family
    std::optional<int> valvesPerCylinder;
    std::optional<double> minChamberVolume;  // cc
    std::optional<double> maxChamberVolume;  // cc
    std::optional<CombustionChamberType> chamberType;
    std::optional<double> minPistonBore;  // mm
    std::optional<double> maxPistonBore;  // mm
    std::optional<double> minRodLength;   // mm
    std::optional<double> maxRodLength;   // mm
    std::optional<BeamType> beamType;
    std::optional<CamProfileType> camProfileType;
    std::optional<double> minIntakeDuration;  // degrees at 0.050 in lift
    std::optional<double> maxIntakeDuration;  // degrees at 0.050 in lift
    std::optional<double> minLsa;             // degrees
    std::optional<double> maxLsa;             // degrees
    std::optional<BearingType> bearingType;
    std::optional<double> minBoost;  // psi
    std::optional<double> maxBoost;  // psi
    std::optional<ManifoldConfiguration> manifoldConfiguration;
    std::optional<InjectorLocation> injectorLocation;

    bool isEmpty() const;

    // "WHERE ..." without a leading blank, or empty when nothing is set. With
    // a non-empty alias every column name is written as alias + "." + column.
    std::string buildWhereClause(const std::string& alias) const;

    // Binds the set criteria's values from firstIndex on, in member order.
    // Binding results are ignored: an unbound parameter compares as NULL.
    void bindParameters(Statement& stmt, int firstIndex) const;
};

}  // namespace velmok::database
