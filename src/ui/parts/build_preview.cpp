/*
 * Turns a list of chosen parts into the database records they stand for, and prepares
 * configuration changes for display. Each part's id is parsed and its category picks the query and
 * the member of the selection to fill. A part that cannot be read adds a message to `skipped` and
 * the rest go on, so the selection may be partial. The change helpers work separately, on key
 * changes already computed.
 */
#include "ui/parts/build_preview.hpp"

#include <exception>

#include "ui/parts/parts_compare_dialog.hpp"
#include "ui/parts/parts_user_data.hpp"

namespace velmok::ui::panels {

namespace vdb = velmok::database;

namespace {

constexpr const char* kAbsentValue = "(absent)";

// Reads one record into its member of the selection; false when no row has the id.
template <typename Record>
bool readInto(std::optional<Record> record, std::optional<Record>& member) {
    // A missing row leaves the member untouched, so it does not clear a record read earlier for
    // the same category.
    if (!record) return false;
    member = std::move(record);
    return true;
}

// What reading one build part gave: the word of the "row not found"
// message (nullptr for a key without a mapping) and whether a row was found.
struct PartRead {
    // A null `word` sets an unmapped category apart from a mapped one whose row is missing; the
    // caller tests it first, before using it in a message.
    const char* word = nullptr;
    bool found = false;
};

PartRead readPart(vdb::PartsDatabase& db, const std::string& key, int id, vdb::BuildSelection& s) {
    if (key == "ENGINES") return {"block", readInto(db.getEngineBlock(id), s.engineBlock)};
    if (key == "CYLINDER_HEADS") return {"head", readInto(db.getCylinderHead(id), s.cylinderHead)};
    if (key == "CAMSHAFTS") return {"camshaft", readInto(db.getCamshaft(id), s.camshaft)};
    if (key == "INTAKE_MANIFOLDS") return {"manifold", readInto(db.getIntakeManifold(id), s.intakeManifold)};
    if (key == "PISTONS") return {"piston", readInto(db.getPiston(id), s.piston)};
    if (key == "CONNECTING_RODS") return {"rod", readInto(db.getConnectingRod(id), s.connectingRod)};
    if (key == "CRANKSHAFTS") return {"crank", readInto(db.getCrankshaft(id), s.crankshaft)};
    if (key == "TURBOCHARGERS") return {"turbo", readInto(db.getTurbocharger(id), s.turbocharger)};
    if (key == "SUPERCHARGERS") return {"supercharger", readInto(db.getSupercharger(id), s.supercharger)};
    return {};
}

}  // namespace

vdb::ApplyOptions browserApplyOptions() {
    vdb::ApplyOptions options;
    options.gasketThicknessMm = 1.0;
    options.gasketBoreMm = 0.0;
    options.allowCylinderCountChange = false;
    options.superchargerDriveRatio.reset();
    return options;
}

// Messages are appended, so entries already in `skipped` remain. When two parts share a category,
// the later one found replaces the earlier.
vdb::BuildSelection resolveBuildSelection(vdb::PartsDatabase& db, const std::vector<SelectedBuildPart>& parts,
                                          std::vector<std::string>& skipped) {
    vdb::BuildSelection selection;
    for (const auto& part : parts) {
        const auto id = parsePartId(part.part_id);
        if (!id) {
            skipped.push_back("'" + part.name + "': unparseable part id '" + part.part_id + "'.");
            continue;
        }
        // Inside the loop, so a database exception costs only the part being read.
        try {
            const PartRead read = readPart(db, part.category, *id, selection);
            if (read.word == nullptr) {
                skipped.push_back("'" + part.name + "' (" + part.category +
                                  "): no simulation mapping for this category.");
            } else if (!read.found) {
                skipped.push_back("'" + part.name + "': " + read.word + " row not found.");
            }
        } catch (const std::exception& e) {
            skipped.push_back("'" + part.name + "': database error: " + e.what());
        }
    }
    return selection;
}

std::string keyChangeLine(const vdb::KeyChange& change) {
    // A null previous value is shown as "(absent)", so a new key reads "key: (absent) -> value".
    const std::string before = change.previous.is_null() ? kAbsentValue : compactJsonText(change.previous);
    return change.key + ": " + before + " -> " + compactJsonText(change.value);
}

// Keeps the input order. A key whose old and new values are equal is dropped, including one that
// is null on both sides.
std::vector<vdb::KeyChange> keysThatChange(const std::vector<vdb::KeyChange>& changes) {
    std::vector<vdb::KeyChange> changing;
    for (const auto& change : changes) {
        if (change.previous != change.value) changing.push_back(change);
    }
    return changing;
}

}  // namespace velmok::ui::panels
