#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/camshaft.hpp"
#include "database/connecting_rod.hpp"
#include "database/crankshaft.hpp"
#include "database/cylinder_head.hpp"
#include "database/database.hpp"
#include "database/engine_block.hpp"
#include "database/intake_manifold.hpp"
#include "database/part_filter.hpp"
#include "database/piston.hpp"
#include "database/row.hpp"
#include "database/supercharger.hpp"
#include "database/turbocharger.hpp"

namespace velmok::database {

// The read side of the catalogue: per part kind, a filtered list and a
// fetch by id, each from the kind's view "v_<table>_full". Holds only the
// connection; every call runs afresh, statements come from the connection's
// cache. Rows arrive in SQLite's order; whoever shows a list sorts it.
// Failures propagate as DatabaseException; a missing id is an empty optional.
class PartsDatabase {
public:
    explicit PartsDatabase(Database& database) : db(database) {}

    // The connection behind the facade, for the few reads that are not part lists.
    Database& connection() { return db; }

    std::optional<EngineBlock> getEngineBlock(int id);
    std::optional<CylinderHead> getCylinderHead(int id);
    std::optional<Crankshaft> getCrankshaft(int id);
    std::optional<ConnectingRod> getConnectingRod(int id);
    std::optional<Piston> getPiston(int id);
    std::optional<Camshaft> getCamshaft(int id);
    std::optional<Turbocharger> getTurbocharger(int id);
    std::optional<Supercharger> getSupercharger(int id);
    std::optional<IntakeManifold> getIntakeManifold(int id);

    std::vector<EngineBlock> getEngineBlocks(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<CylinderHead> getCylinderHeads(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<Crankshaft> getCrankshafts(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<ConnectingRod> getConnectingRods(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<Piston> getPistons(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<Camshaft> getCamshafts(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<Turbocharger> getTurbochargers(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<Supercharger> getSuperchargers(const std::optional<PartFilter>& filter = std::nullopt);
    std::vector<IntakeManifold> getIntakeManifolds(const std::optional<PartFilter>& filter = std::nullopt);

    // "SELECT * FROM v_<table>_full", then " " and the filter's clause when it has criteria.
    std::string buildQuery(const std::string& table, const std::optional<PartFilter>& filter) const;

    template <typename T>
    static T partFromRow(const Row& row) {
        T part;
        part.fromRow(row);
        return part;
    }

private:
    template <typename T>
    std::vector<T> listOf(const std::string& table, const std::optional<PartFilter>& filter);
    template <typename T>
    std::optional<T> oneOf(const std::string& table, int id);

    Database& db;
};

}  // namespace velmok::database
