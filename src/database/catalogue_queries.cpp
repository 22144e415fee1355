/*
 * Turns a part kind and an optional filter into a query on that kind's view and builds one record
 * per row. The public getters are stamped out by a macro and forward to two private templates,
 * which can be defined here because this is where they are instantiated.
 */
#include "database/catalogue_queries.hpp"

namespace velmok::database {

std::string PartsDatabase::buildQuery(const std::string& table, const std::optional<PartFilter>& filter) const {
    // SQL cannot bind a table name, so it is joined into the text; the getters below pass fixed
    // literals.
    std::string sql = "SELECT * FROM v_" + table + "_full";
    if (filter && !filter->isEmpty()) sql += " " + filter->buildWhereClause("");
    return sql;
}

template <typename T>
std::vector<T> PartsDatabase::listOf(const std::string& table, const std::optional<PartFilter>& filter) {
    auto stmt = db.getStatement(buildQuery(table, filter));
    // The filter's clause holds the statement's only placeholders, so binding starts at 1.
    if (filter) filter->bindParameters(*stmt, 1);
    std::vector<T> parts;
    while (stmt->step()) parts.push_back(partFromRow<T>(stmt->currentRow()));
    return parts;
}

template <typename T>
std::optional<T> PartsDatabase::oneOf(const std::string& table, int id) {
    auto stmt = db.getStatement("SELECT * FROM v_" + table + "_full WHERE id = ?");
    stmt->bindValue(1, id);
    // No row means the id is not in the view.
    if (!stmt->step()) return std::nullopt;
    return partFromRow<T>(stmt->currentRow());
}

// A new kind needs a line below, its two declarations in the class and a view of the matching
// name.
#define VELMOK_PARTS_KIND(Record, table, single, list)                                                   \
    std::optional<Record> PartsDatabase::single(int id) { return oneOf<Record>(table, id); }            \
    std::vector<Record> PartsDatabase::list(const std::optional<PartFilter>& filter) {                  \
        return listOf<Record>(table, filter);                                                           \
    }

VELMOK_PARTS_KIND(EngineBlock, "engine_blocks", getEngineBlock, getEngineBlocks)
VELMOK_PARTS_KIND(CylinderHead, "cylinder_heads", getCylinderHead, getCylinderHeads)
VELMOK_PARTS_KIND(Crankshaft, "crankshafts", getCrankshaft, getCrankshafts)
VELMOK_PARTS_KIND(ConnectingRod, "connecting_rods", getConnectingRod, getConnectingRods)
VELMOK_PARTS_KIND(Piston, "pistons", getPiston, getPistons)
VELMOK_PARTS_KIND(Camshaft, "camshafts", getCamshaft, getCamshafts)
VELMOK_PARTS_KIND(Turbocharger, "turbochargers", getTurbocharger, getTurbochargers)
VELMOK_PARTS_KIND(Supercharger, "superchargers", getSupercharger, getSuperchargers)
VELMOK_PARTS_KIND(IntakeManifold, "intake_manifolds", getIntakeManifold, getIntakeManifolds)

#undef VELMOK_PARTS_KIND

}  // namespace velmok::database
