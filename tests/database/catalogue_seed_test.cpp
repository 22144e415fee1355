/*
 * Builds the parts catalogue from its seed script and checks that the nine record types, the
 * tables and the full views agree. Two typed tests run once per kind and find its view through
 * KindTable. Tests that only read share one file, opened read-only; the writing test loads the
 * seed into a database in memory, so its rows never reach the others. The last test holds the
 * engine files' cam durations against the longest camshaft in the catalogue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <string>

#include "catalogue_test_support.hpp"
#include "database/camshaft.hpp"
#include "database/connecting_rod.hpp"
#include "database/crankshaft.hpp"
#include "database/cylinder_head.hpp"
#include "database/database_probe.hpp"
#include "database/engine_block.hpp"
#include "database/intake_manifold.hpp"
#include "database/piston.hpp"
#include "database/supercharger.hpp"
#include "database/turbocharger.hpp"

namespace velmok::database {
namespace {

// Declared without a body on purpose of use: a kind that has no specialisation below fails to
// compile instead of querying a wrong view. The name is the middle part of the view's name, as in
// v_pistons_full.
template <typename T> struct KindTable;
template <> struct KindTable<EngineBlock> { static constexpr const char* name = "engine_blocks"; };
template <> struct KindTable<CylinderHead> { static constexpr const char* name = "cylinder_heads"; };
template <> struct KindTable<Crankshaft> { static constexpr const char* name = "crankshafts"; };
template <> struct KindTable<ConnectingRod> { static constexpr const char* name = "connecting_rods"; };
template <> struct KindTable<Piston> { static constexpr const char* name = "pistons"; };
template <> struct KindTable<Camshaft> { static constexpr const char* name = "camshafts"; };
template <> struct KindTable<Turbocharger> { static constexpr const char* name = "turbochargers"; };
template <> struct KindTable<Supercharger> { static constexpr const char* name = "superchargers"; };
template <> struct KindTable<IntakeManifold> { static constexpr const char* name = "intake_manifolds"; };

std::string joined(const std::vector<std::string>& messages) {
    std::string out;
    for (const auto& m : messages) out += m + "; ";
    return out;
}

// The catalogue is built once from the checked-in seed into a temporary folder.
class CatalogueFile {
public:
    // The function-local static builds the file on the first call and keeps it until the program
    // ends, so the tests can run in any order or alone.
    static const std::filesystem::path& path() {
        static CatalogueFile instance;
        return instance.file_;
    }

private:
    CatalogueFile() : file_(dir_.path() / "velmok.db") { testing::writeDatabaseFile(file_, testing::seedSql()); }
    // Must stay declared before file_: members are initialised in the order of declaration, and
    // file_ takes its path from this folder.
    testing::TempDir dir_;
    std::filesystem::path file_;
};

// Reads the kind's whole view into memory. A new record is made for every row, so a column that is
// NULL in one row cannot keep the value of the row before.
template <typename T>
std::vector<T> loadAll(Database& db) {
    std::vector<T> records;
    auto stmt = db.getStatement(std::string("SELECT * FROM v_") + KindTable<T>::name + "_full");
    while (stmt->step()) {
        T record;
        record.fromRow(stmt->currentRow());
        records.push_back(record);
    }
    return records;
}

TEST(CatalogueSeedTest, BuiltCatalogueIsUsableWithSchemaVersionTwo) {
    const DatabaseProbe probe = probeDatabase(CatalogueFile::path());
    EXPECT_EQ(probe.status, 0) << probe.message;
    EXPECT_EQ(probe.schemaVersion, 2);
    Database db(CatalogueFile::path().string(), SQLITE_OPEN_READONLY);
    // These are lower bounds, so the seed can grow without an edit here. COUNT(*) yields a row
    // even for an empty table, which is why the result is dereferenced unchecked.
    EXPECT_GE(db.queryOne("SELECT COUNT(*) AS n FROM manufacturers")->getInt("n"), 9);
    EXPECT_GE(db.queryOne("SELECT COUNT(*) AS n FROM materials")->getInt("n"), 3);
}

template <typename T>
class CatalogueKindTest : public ::testing::Test {};

using Kinds = ::testing::Types<EngineBlock, CylinderHead, Crankshaft, ConnectingRod, Piston, Camshaft, Turbocharger,
                               Supercharger, IntakeManifold>;
TYPED_TEST_SUITE(CatalogueKindTest, Kinds);

TYPED_TEST(CatalogueKindTest, EveryRecordLoadsValidatesAndSurvivesJson) {
    Database db(CatalogueFile::path().string(), SQLITE_OPEN_READONLY);
    const auto records = loadAll<TypeParam>(db);
    EXPECT_GE(records.size(), 12u);
    for (const auto& record : records) {
        SCOPED_TRACE(record.model);
        EXPECT_GT(record.id, 0);
        EXPECT_TRUE(record.validate().empty()) << joined(record.validate());
        const nlohmann::json j = record.toJson();
        EXPECT_EQ(j.at("category"), partCategoryToString(TypeParam().category));
        TypeParam back;
        back.fromJson(j);
        // Compares the two JSON forms, not the records, so a field that toJson leaves out would go
        // unnoticed here.
        EXPECT_EQ(back.toJson(), j);
    }
}

// Insert and update texts match the catalogue's tables: every placeholder is
// bound, and the row written reads back as the same record.
TYPED_TEST(CatalogueKindTest, WriteStatementsRoundTripThroughTheTables) {
    Database db(":memory:");
    testing::execScript(db, testing::seedSql());
    testing::execScript(db, "INSERT INTO manufacturers (name) VALUES ('O''Malley''s Garage; DROP TABLE x');");
    const auto records = loadAll<TypeParam>(db);
    ASSERT_FALSE(records.empty());
    // Taken by value because the record is edited below. The list was read before the first
    // insert, so the rows added here are not visited in turn.
    for (TypeParam record : records) {
        SCOPED_TRACE(record.model);
        record.manufacturer = "O'Malley's Garage; DROP TABLE x";
        // The quotes and SQL inside both names would end a literal early if they were pasted into
        // the statement; bound as parameters they must come back unchanged.
        record.model = record.model + "'); DELETE FROM manufacturers; --";

        auto insert = db.getStatement(record.getInsertSQL());
        const int next = record.bindInsertParameters(*insert, 1);
        // Binding returns the next free index, so one less is the number bound. The count is
        // checked because SQLite treats an unbound placeholder as NULL and reports no error.
        EXPECT_EQ(next - 1, insert->parameterCount());
        EXPECT_FALSE(insert->step());
        // Has to be read before any further insert on this connection, since SQLite keeps only the
        // latest row id.
        const int newId = static_cast<int>(sqlite3_last_insert_rowid(db.handle()));

        const std::string byId = std::string("SELECT * FROM v_") + KindTable<TypeParam>::name + "_full WHERE id = ?";
        TypeParam stored;
        stored.fromRow(*db.queryOne(byId, newId));
        nlohmann::json expected = record.toJson();
        expected["id"] = newId;
        nlohmann::json actual = stored.toJson();
        if (std::is_same_v<TypeParam, Supercharger>) {
            expected.erase("price_used");  // the supercharger statements carry no used price
            actual.erase("price_used");
        }
        EXPECT_EQ(actual, expected);

        // The update goes through stored, which was read back with newId. The edited record still
        // holds the id of the seed row it was loaded from.
        stored.model = "Revised";
        auto update = db.getStatement(stored.getUpdateSQL());
        EXPECT_EQ(stored.bindUpdateParameters(*update, 1) - 1, update->parameterCount());
        EXPECT_FALSE(update->step());
        TypeParam revised;
        revised.fromRow(*db.queryOne(byId, newId));
        EXPECT_EQ(revised.model, "Revised");
        EXPECT_EQ(revised.manufacturer, "O'Malley's Garage; DROP TABLE x");
    }
    // Had the DELETE inside the model names been run as SQL, this table would have lost its rows.
    EXPECT_GE(db.queryOne("SELECT COUNT(*) AS n FROM manufacturers")->getInt("n"), 13);
}

// The engine files enter cam durations as the catalogue's camshafts carry them, at
// 0.050 in of lift (the profile generator adds the ramps to the seat). A seat-to-seat
// figure entered instead is some 40-60 degrees longer, beyond every catalogue cam's
// 0.050 figure, race profiles included.
TEST(CatalogueSeedTest, ExampleEnginesEnterCamDurationsAtTheCatalogueLift) {
    Database db(CatalogueFile::path().string(), SQLITE_OPEN_READONLY);
    const auto cams = loadAll<Camshaft>(db);
    ASSERT_FALSE(cams.empty());
    double longest050 = 0.0;
    for (const auto& cam : cams) {
        // One bound serves both sides: the longest 0.050 figure, intake or exhaust, of any
        // camshaft in the catalogue.
        longest050 = std::max({longest050, cam.intake_duration_050, cam.exhaust_duration_050});
        // The catalogue's own seat figures: the ramps add tens of degrees to the 0.050 figure.
        if (cam.intake_duration_seat) {
            EXPECT_GT(*cam.intake_duration_seat, cam.intake_duration_050 + 30.0) << cam.model;
        }
    }
    const std::filesystem::path root(VELMOK_SOURCE_DIR);
    int files = 0;
    for (const auto& folder : {root / "data" / "engines", root / "data" / "examples"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".json") continue;
            ++files;
            const auto doc = nlohmann::json::parse(testing::readFile(entry.path()));
            const auto& valves = doc.at("valvetrain");
            SCOPED_TRACE(entry.path().filename().string());
            EXPECT_LE(valves.at("intake_cam_duration_deg").get<double>(), longest050);
            EXPECT_LE(valves.at("exhaust_cam_duration_deg").get<double>(), longest050);
            // A file without notes yields an empty text and fails with the message below, whereas
            // a missing valvetrain entry throws at once.
            EXPECT_NE(doc.value("notes", std::string()).find("0.050 in"), std::string::npos)
                << "the notes say where the durations come from";
        }
    }
    // Without this count, folders holding no engine files would let the test pass with nothing
    // checked.
    EXPECT_GE(files, 8);
}

}  // namespace
}  // namespace velmok::database
