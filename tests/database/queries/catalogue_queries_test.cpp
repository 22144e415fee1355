/*
 * Runs PartsDatabase queries against the seeded catalogue and checks which part ids come back. The
 * filter cases are table entries holding a part kind, a setter and the expected ids: a loop
 * applies the setter to a new PartFilter, listIds picks the getter for the kind, and idsOf reduces
 * the parts to a set. The fixture tests share one seeded file, opened read-only, while the test
 * that needs extra rows fills a private in-memory database. Expected ids and counts depend on the
 * seed, so a change to its rows has to be carried over here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "database/catalogue_queries.hpp"
#include "seeded_catalogue.hpp"

namespace velmok::database {
namespace {

using testing::idsOf;
using testing::SeededCatalogue;

// Tags the getter a case runs, so that queries returning different part types can share one table
// of cases.
enum class Kind { Block, Head, Crank, Rod, Piston, Cam, Turbo, Super, Manifold };

// Reducing the parts to ids gives every kind one common result to compare. The filter is handed on
// untouched, so std::nullopt and an empty PartFilter reach the getter as two distinct inputs.
std::set<int> listIds(PartsDatabase& parts, Kind kind, const std::optional<PartFilter>& f) {
    switch (kind) {
        case Kind::Block: return idsOf(parts.getEngineBlocks(f));
        case Kind::Head: return idsOf(parts.getCylinderHeads(f));
        case Kind::Crank: return idsOf(parts.getCrankshafts(f));
        case Kind::Rod: return idsOf(parts.getConnectingRods(f));
        case Kind::Piston: return idsOf(parts.getPistons(f));
        case Kind::Cam: return idsOf(parts.getCamshafts(f));
        case Kind::Turbo: return idsOf(parts.getTurbochargers(f));
        case Kind::Super: return idsOf(parts.getSuperchargers(f));
        case Kind::Manifold: return idsOf(parts.getIntakeManifolds(f));
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

// Both ends are included: range(1, 3) gives 1, 2 and 3. A last below first gives an empty set.
std::set<int> range(int first, int last) {
    std::set<int> ids;
    for (int i = first; i <= last; ++i) ids.insert(i);
    return ids;
}

class CatalogueQueries : public ::testing::Test {
protected:
    // The file is shared by the whole test process, and read-only mode keeps one test from
    // changing the rows another expects. The Database itself is new for each test, so statement
    // counts do not carry over.
    Database db{SeededCatalogue::path().string(), SQLITE_OPEN_READONLY};
    // Declared after db because it is built from it; members are destroyed in reverse order, so db
    // is still there when parts goes.
    PartsDatabase parts{db};
};

// One query and its answer. The setter works on a filter with nothing set, so whatever it leaves
// alone stays absent from the query.
struct FilterCase {
    const char* name;
    Kind kind;
    std::function<void(PartFilter&)> set;
    std::set<int> expected;  // read off the seed by hand
};

// With a single criterion set, a wrong id points straight at that criterion's column, comparison
// or bound value. Results are compared as sets, so row order and repeated rows go unnoticed here.
TEST_F(CatalogueQueries, EachCriterionAloneSelectsTheRowsTheSeedHolds) {
    // Price limits accept a part when either its new or its used price meets them. Displacement is
    // given in cc but bound in litres, so 6000.0 compares as 6.0. The manufacturer must match in
    // full, which is why "Korvath" finds nothing, whereas the model matches any part of the text
    // without regard to case: "v8" finds block 9, "AX 6.2 V8 Alloy".
    const FilterCase cases[] = {
        {"manufacturer, blocks", Kind::Block, [](PartFilter& f) { f.manufacturer = "Korvath Motorworks"; }, {1}},
        {"manufacturer, turbos", Kind::Turbo, [](PartFilter& f) { f.manufacturer = "Korvath Motorworks"; }, {4, 12}},
        {"manufacturer is exact", Kind::Block, [](PartFilter& f) { f.manufacturer = "Korvath"; }, {}},
        {"model substring", Kind::Block, [](PartFilter& f) { f.model = "v8"; }, {8, 9, 10, 11}},
        {"min price on new or used", Kind::Block, [](PartFilter& f) { f.minPrice = 9000.0; }, {10, 14}},
        // Block 3 has no used price but a new price under the limit.
        {"max price on new or used", Kind::Block, [](PartFilter& f) { f.maxPrice = 2200.0; }, {1, 2, 3, 5, 8}},
        {"max weight", Kind::Block, [](PartFilter& f) { f.maxWeight = 30.0; }, {2, 3}},
        {"cylinder count", Kind::Block, [](PartFilter& f) { f.cylinderCount = 6; }, {6, 7, 12, 15}},
        {"cylinder count, cranks", Kind::Crank, [](PartFilter& f) { f.cylinderCount = 8; }, {8, 9, 10, 11}},
        {"layout v8", Kind::Block, [](PartFilter& f) { f.configuration = EngineConfiguration::V8; }, {8, 9, 10, 11}},
        {"layout flat 4", Kind::Block, [](PartFilter& f) { f.configuration = EngineConfiguration::Flat4; }, {13}},
        {"min displacement (cc)", Kind::Block, [](PartFilter& f) { f.minDisplacement = 6000.0; }, {7, 9, 10, 11}},
        {"max displacement (cc)", Kind::Block, [](PartFilter& f) { f.maxDisplacement = 1600.0; }, {2, 3}},
        {"min bore", Kind::Block, [](PartFilter& f) { f.minBore = 103.0; }, {7, 9, 10, 11}},
        {"max bore", Kind::Block, [](PartFilter& f) { f.maxBore = 82.5; }, {2, 3, 5}},
        {"min stroke", Kind::Block, [](PartFilter& f) { f.minStroke = 99.0; }, {7, 10, 11}},
        {"max stroke", Kind::Block, [](PartFilter& f) { f.maxStroke = 80.0; }, {2, 13, 14, 15}},
        // Every block the records read as cast iron, compacted graphite included.
        {"material iron is a prefix of the name", Kind::Block, [](PartFilter& f) { f.material = BlockMaterial::CastIron; },
         {4, 7, 8, 11}},
        {"material aluminium", Kind::Block, [](PartFilter& f) { f.material = BlockMaterial::Aluminum; },
         {1, 2, 3, 5, 6, 9, 10, 12, 13, 14}},
        {"material magnesium", Kind::Block, [](PartFilter& f) { f.material = BlockMaterial::Magnesium; }, {15}},
        {"valve family sohc", Kind::Head, [](PartFilter& f) { f.valveConfiguration = ValveConfiguration::Sohc2v; }, {12}},
        {"valve family dohc takes every valve count", Kind::Head,
         [](PartFilter& f) { f.valveConfiguration = ValveConfiguration::Dohc4v; }, {1, 2, 3, 4, 5, 6, 11, 13, 14}},
        {"valves per cylinder", Kind::Head, [](PartFilter& f) { f.valvesPerCylinder = 2; }, {7, 8, 9, 10, 15}},
        {"min chamber", Kind::Head, [](PartFilter& f) { f.minChamberVolume = 68.0; }, {9, 10, 15}},
        {"max chamber", Kind::Head, [](PartFilter& f) { f.maxChamberVolume = 10.0; }, {4, 7}},
        {"chamber type", Kind::Head, [](PartFilter& f) { f.chamberType = CombustionChamberType::Squish; }, {4, 7}},
        {"min piston bore", Kind::Piston, [](PartFilter& f) { f.minPistonBore = 103.0; }, {7, 9, 10, 11}},
        {"max piston bore", Kind::Piston, [](PartFilter& f) { f.maxPistonBore = 82.5; }, {2, 3, 5}},
        {"min rod length", Kind::Rod, [](PartFilter& f) { f.minRodLength = 164.0; }, {4, 7, 11}},
        {"max rod length", Kind::Rod, [](PartFilter& f) { f.maxRodLength = 130.0; }, {3, 15}},
        {"beam type reads H as H-beam", Kind::Rod, [](PartFilter& f) { f.beamType = BeamType::HBeam; }, {1, 6, 9}},
        {"beam type powder metal", Kind::Rod, [](PartFilter& f) { f.beamType = BeamType::PowderMetal; }, {3}},
        {"cam profile", Kind::Cam, [](PartFilter& f) { f.camProfileType = CamProfileType::HydraulicRoller; },
         {3, 4, 10, 12}},
        {"min intake duration", Kind::Cam, [](PartFilter& f) { f.minIntakeDuration = 236.0; }, {2, 5, 14}},
        {"max intake duration", Kind::Cam, [](PartFilter& f) { f.maxIntakeDuration = 190.0; }, {8, 9, 10}},
        {"min lsa", Kind::Cam, [](PartFilter& f) { f.minLsa = 115.0; }, {4, 8, 9, 10}},
        {"max lsa", Kind::Cam, [](PartFilter& f) { f.maxLsa = 108.0; }, {5}},
        {"bearing type", Kind::Turbo, [](PartFilter& f) { f.bearingType = BearingType::BallBearing; },
         {2, 4, 7, 8, 11, 12}},
        {"min boost", Kind::Turbo, [](PartFilter& f) { f.minBoost = 32.0; }, {3, 6, 7, 11}},
        {"max boost", Kind::Turbo, [](PartFilter& f) { f.maxBoost = 20.0; }, {9, 10}},
        {"manifold layout", Kind::Manifold, [](PartFilter& f) { f.manifoldConfiguration = ManifoldConfiguration::Itb; },
         {5, 9}},
        {"injector location", Kind::Manifold, [](PartFilter& f) { f.injectorLocation = InjectorLocation::Direct; },
         {10, 11}},
        {"supercharger price", Kind::Super, [](PartFilter& f) { f.minPrice = 5000.0; }, {6, 8}},
    };
    for (const auto& c : cases) {
        // Puts the case name into any failure message; without it, a mismatch would show only two
        // sets of numbers.
        SCOPED_TRACE(c.name);
        // A new filter per case keeps the criterion of one case from narrowing the next.
        PartFilter f;
        c.set(f);
        EXPECT_EQ(listIds(parts, c.kind, f), c.expected);
    }
}

// Criteria that take several placeholders are mixed with others that take one. If the clause and
// the binding walked the criteria in different orders, or counted placeholders differently, values
// would land in the wrong comparisons and the ids would change.
TEST_F(CatalogueQueries, CombinedCriteriaBindInMemberOrder) {
    const FilterCase cases[] = {
        {"count then price", Kind::Block,
         [](PartFilter& f) {
             // A price limit fills two placeholders, one for each price column. Block 8 is the
             // only eight-cylinder block whose new or used price is within 3000.
             f.maxPrice = 3000.0;
             f.cylinderCount = 8;
         },
         {8}},
        // The layout binds four values ahead of displacement and material.
        {"layout, displacement, material", Kind::Block,
         [](PartFilter& f) {
             // The V8 layout alone gives blocks 8, 9, 10 and 11, and aluminium keeps 9 and 10 of
             // those. The minimum is bound as 6.5 litres, which drops block 9 and leaves 10.
             f.material = BlockMaterial::Aluminum;
             f.minDisplacement = 6500.0;
             f.configuration = EngineConfiguration::V8;
         },
         {10}},
        {"manufacturer then lsa", Kind::Cam,
         [](PartFilter& f) {
             // Assigned first although its placeholder comes after the manufacturer's, so binding
             // in assignment order would put 113.0 against the name.
             f.minLsa = 113.0;
             f.manufacturer = "Almeda Racing Components";
         },
         {3, 4}},
        {"beam list then nothing after", Kind::Rod,
         [](PartFilter& f) {
             f.beamType = BeamType::IBeam;
             f.minRodLength = 144.0;
             f.maxWeight = 0.6;
         },
         {5, 12}},  // rod 8 weighs 0.62
        {"boost band and bearing", Kind::Turbo,
         [](PartFilter& f) {
             // Ball bearings alone give turbos 2, 4, 7, 8, 11 and 12. Turbos 7 and 11 also pass a
             // minimum of 32, so the ceiling of 26 removes them, and the floor of 22 together with
             // the model text leaves 4 and 12.
             f.maxBoost = 26.0;
             f.minBoost = 22.0;
             f.bearingType = BearingType::BallBearing;
             f.model = "K";
         },
         {4, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartFilter f;
        c.set(f);
        EXPECT_EQ(listIds(parts, c.kind, f), c.expected);
    }
}

// An absent filter and one with nothing set must produce the same bare SELECT with no WHERE, so
// both can use one cached statement.
TEST_F(CatalogueQueries, NoFilterAndEmptyFilterListEveryPartWithOneText) {
    EXPECT_EQ(parts.buildQuery("engine_blocks", std::nullopt), "SELECT * FROM v_engine_blocks_full");
    EXPECT_EQ(parts.buildQuery("engine_blocks", PartFilter{}), "SELECT * FROM v_engine_blocks_full");
    PartFilter cam;
    // The numbers are arbitrary, because buildQuery puts placeholders in the text and never the
    // values.
    cam.minIntakeDuration = 1;
    cam.maxIntakeDuration = 2;
    cam.minLsa = 3;
    EXPECT_EQ(parts.buildQuery("camshafts", cam),
              "SELECT * FROM v_camshafts_full WHERE intake_duration_050 >= ? AND intake_duration_050 <= ? AND lsa >= ?");

    // Ids in the seed run from 1 without gaps, so a count per kind is enough to describe the full
    // list. Adding or removing a seed part means changing its count here.
    const struct {
        Kind kind;
        int count;
    } all[] = {{Kind::Block, 15}, {Kind::Head, 15}, {Kind::Crank, 15}, {Kind::Rod, 15}, {Kind::Piston, 15},
               {Kind::Cam, 14},   {Kind::Turbo, 12}, {Kind::Super, 12}, {Kind::Manifold, 13}};
    for (const auto& k : all) {
        EXPECT_EQ(listIds(parts, k.kind, std::nullopt), range(1, k.count));
        EXPECT_EQ(listIds(parts, k.kind, PartFilter{}), range(1, k.count));
    }
}

// Fetching by id takes a different route from the filtered lists, so one known part of each kind
// is checked by a field or two. Enumerated fields show that stored text is turned into the
// matching enumerator on the way out.
TEST_F(CatalogueQueries, FetchByIdGivesThatPartAndUnknownIdGivesNone) {
    EXPECT_EQ(parts.getEngineBlock(9)->model, "AX 6.2 V8 Alloy");
    EXPECT_EQ(parts.getEngineBlock(9)->configuration, EngineConfiguration::V8);
    EXPECT_EQ(parts.getCylinderHead(14)->model, "OP-5V Head");
    EXPECT_EQ(parts.getCrankshaft(5)->firing_order, "1-2-4-5-3");
    EXPECT_EQ(parts.getConnectingRod(9)->beam_type, BeamType::HBeam);
    EXPECT_DOUBLE_EQ(parts.getPiston(1)->dish_dome_cc, -7.0);
    EXPECT_EQ(parts.getCamshaft(6)->model, "KR20 Stage 2 Intake/Exhaust");
    // CeramicBall is kept apart from BallBearing: turbo 3 is not among the ids that the ball
    // bearing filter selects.
    EXPECT_EQ(parts.getTurbocharger(3)->bearing_type, BearingType::CeramicBall);
    EXPECT_EQ(parts.getSupercharger(9)->type, SuperchargerType::Centrifugal);
    EXPECT_EQ(parts.getIntakeManifold(10)->configuration, ManifoldConfiguration::LogStyle);
    EXPECT_EQ(parts.getIntakeManifold(10)->manufacturer, "Brunmark Diesel Systems");

    // Zero and -1 lie below the first id, and 9999 lies beyond the last one in the seed. An
    // unknown id is an ordinary empty result, not an exception.
    for (int id : {0, -1, 9999}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(parts.getEngineBlock(id));
        EXPECT_FALSE(parts.getCylinderHead(id));
        EXPECT_FALSE(parts.getCrankshaft(id));
        EXPECT_FALSE(parts.getConnectingRod(id));
        EXPECT_FALSE(parts.getPiston(id));
        EXPECT_FALSE(parts.getCamshaft(id));
        EXPECT_FALSE(parts.getTurbocharger(id));
        EXPECT_FALSE(parts.getSupercharger(id));
        EXPECT_FALSE(parts.getIntakeManifold(id));
    }
    // The second fetch resets the statement the first left on its row.
    EXPECT_EQ(parts.getPiston(4)->toJson(), parts.getPiston(4)->toJson());
    EXPECT_EQ(parts.getPiston(4)->model, "BD25 Diesel Bowl Piston");
}

// Values travel as bound parameters, so changing 4 to 8 leaves the SQL text, and with it the cache
// key, the same.
TEST_F(CatalogueQueries, SameCriteriaWithOtherValuesReuseOneStatement) {
    PartFilter f;
    f.cylinderCount = 4;
    const auto fours = idsOf(parts.getEngineBlocks(f));
    // Read after the first query, so its statement is already counted and any growth must come
    // from the second.
    const std::size_t cached = db.cachedStatementCount();
    f.cylinderCount = 8;
    const auto eights = idsOf(parts.getEngineBlocks(f));
    EXPECT_EQ(db.cachedStatementCount(), cached);
    // The two different sets show that the reused statement was bound anew. Block 13 appears here
    // although its layout is flat, because only the cylinder count is compared.
    EXPECT_EQ(fours, (std::set<int>{1, 2, 4, 13}));
    EXPECT_EQ(eights, (std::set<int>{8, 9, 10, 11}));
}

// Criteria are not checked against the part kind beforehand; one that does not fit reaches SQLite
// as an unknown column and surfaces as a DatabaseException.
TEST_F(CatalogueQueries, CriterionOnAColumnTheViewLacksFailsToPrepare) {
    PartFilter f;
    f.minBoost = 10.0;  // engine blocks have no max_boost column
    try {
        parts.getEngineBlocks(f);
        FAIL() << "expected a prepare failure";
    } catch (const DatabaseException& e) {
        // rfind with position 0 tests for a prefix, which leaves the rest of the message to
        // SQLite's own wording.
        EXPECT_EQ(std::string(e.what()).rfind("Failed to prepare statement: ", 0), 0u) << e.what();
    }
}

// Uses a database of its own because it deletes and inserts rows, which the shared read-only file
// does not allow.
TEST(CatalogueQueriesOwnRows, LayoutStoredAsFamilyWordAndCountMatches) {
    Database db(":memory:");
    // Must run first, since the next script works on tables that the seed creates.
    testing::execScript(db, testing::seedSql());
    // Row 101 is a V8 by family word and count, and 103 by its short name. Row 102 has the same
    // family word with six cylinders, so it counts as a V6. Row 104 must not match, as the
    // comparison with 'V' respects case, and 105 has a known family word but a count that makes it
    // no inline four.
    testing::execScript(db,
                        "DELETE FROM superchargers;"
                        "INSERT INTO engine_blocks (id, manufacturer_id, model, bore, stroke, cylinder_count, "
                        "configuration) VALUES (101, 1, 'family V8', 100, 90, 8, 'V'), (102, 1, 'family V6', 95, "
                        "85, 6, 'V'), (103, 1, 'short V8', 100, 90, 8, 'V8'), (104, 1, 'lower-case v', 100, 90, 8, "
                        "'v'), (105, 1, 'odd inline', 80, 80, 2, 'inline');");
    PartsDatabase parts(db);
    PartFilter f;
    f.configuration = EngineConfiguration::V8;
    const auto v8 = parts.getEngineBlocks(f);
    EXPECT_EQ(idsOf(v8), (std::set<int>{8, 9, 10, 11, 101, 103}));
    // Every block the filter selects reads back as that layout, and no other does.
    for (const auto& b : parts.getEngineBlocks(std::nullopt)) {
        // Compares two yes-or-no answers, so it fails both when the filter selects a block that
        // reads back as another layout and when it misses one that reads back as V8.
        EXPECT_EQ(b.configuration == EngineConfiguration::V8, idsOf(v8).count(b.id) == 1) << b.model;
    }
    f.configuration = EngineConfiguration::V6;
    EXPECT_EQ(idsOf(parts.getEngineBlocks(f)), (std::set<int>{12, 102}));
    f.configuration = EngineConfiguration::Inline4;
    // Row 105 stays out: its word is 'inline', but its count of 2 is not 4.
    EXPECT_EQ(idsOf(parts.getEngineBlocks(f)), (std::set<int>{1, 2, 4}));

    // The table was emptied above, so a query with no rows must give an empty list, with or
    // without a WHERE clause.
    EXPECT_TRUE(parts.getSuperchargers(std::nullopt).empty());
    PartFilter any;
    any.maxPrice = 1e9;
    EXPECT_TRUE(parts.getSuperchargers(any).empty());
}

}  // namespace
}  // namespace velmok::database
