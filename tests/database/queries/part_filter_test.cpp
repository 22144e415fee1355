/*
 * Checks PartFilter without the catalogue, in its two halves: the WHERE text it builds and the
 * values it binds. Both halves have to visit the criteria in the same order and agree on the
 * number of placeholders, because SQLite pairs them by position alone. The clause tests compare
 * text only. The binding tests run a small SELECT in an in-memory database that echoes each
 * parameter with its type, then compare the values and count the placeholders in the clause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "database/database.hpp"
#include "database/part_filter.hpp"

namespace velmok::database {
namespace {

// One filter and the exact text expected from it. An empty alias leaves column names bare, while
// "p" turns material_name into p.material_name; an empty clause stands for a filter with nothing
// set.
struct ClauseCase {
    const char* name;
    std::function<void(PartFilter&)> set;
    std::string alias;
    std::string clause;
};

// Compares whole strings, because the text also decides which cached statement is reused. The
// order must come from the filter and not from the order of assignment, or equal filters could
// yield different texts.
TEST(PartFilterClause, FragmentsFollowMemberOrderWithAliasAndPlaceholders) {
    const ClauseCase cases[] = {
        {"nothing set", [](PartFilter&) {}, "", ""},
        {"nothing set with alias", [](PartFilter&) {}, "p", ""},
        {"max price alone", [](PartFilter& f) { f.maxPrice = 500.0; }, "",
         "WHERE (price_new <= ? OR price_used <= ?)"},
        {"set lsa first, manufacturer still leads",
         [](PartFilter& f) {
             // Assigned in the opposite order to the expected clause, where the manufacturer comes
             // first.
             f.maxLsa = 112.0;
             f.manufacturer = "Korvath Motorworks";
         },
         "", "WHERE manufacturer_name = ? AND lsa <= ?"},
        {"alias on every column",
         [](PartFilter& f) {
             // The two price comparisons need their parentheses: AND binds tighter than OR in SQL,
             // so without them a part could pass on its new price alone and skip the other
             // criteria.
             f.minPrice = 100.0;
             f.material = BlockMaterial::Aluminum;
             f.beamType = BeamType::IBeam;
         },
         "p",
         "WHERE (p.price_new >= ? OR p.price_used >= ?) AND LOWER(p.material_name) LIKE ? AND p.beam_type IN (?, ?)"},
        {"one placeholder per match text",
         [](PartFilter& f) {
             // The length of an IN list depends on the chosen value: Billet has one stored
             // spelling and BallBearing two. Filters with the same criteria can therefore still
             // differ in text.
             f.beamType = BeamType::Billet;
             f.bearingType = BearingType::BallBearing;
         },
         "", "WHERE beam_type IN (?) AND bearing_type IN (?, ?)"},
        {"engine layout compares family word with count, or the layout's own names",
         [](PartFilter& f) { f.configuration = EngineConfiguration::V8; }, "b",
         "WHERE ((b.configuration = ? AND b.cylinder_count = ?) OR b.configuration IN (?, ?))"},
        {"camshaft duration range and lsa",
         [](PartFilter& f) {
             f.minIntakeDuration = 220.0;
             f.maxIntakeDuration = 240.0;
             f.minLsa = 110.0;
         },
         "", "WHERE intake_duration_050 >= ? AND intake_duration_050 <= ? AND lsa >= ?"},
        {"head criteria",
         [](PartFilter& f) {
             // The valve configuration compares only the family by pattern, so the valve count
             // needs its own criterion to narrow the result to four valves.
             f.valveConfiguration = ValveConfiguration::Sohc4v;
             f.valvesPerCylinder = 4;
             f.chamberType = CombustionChamberType::Hemi;
         },
         "",
         "WHERE UPPER(valve_configuration) LIKE ? AND valves_per_cylinder = ? AND chamber_type = ? COLLATE NOCASE"},
        {"manifold criteria",
         [](PartFilter& f) {
             // Both columns hold text that is compared without regard to case, and the
             // configuration still leads although it is assigned second.
             f.injectorLocation = InjectorLocation::Direct;
             f.manifoldConfiguration = ManifoldConfiguration::Itb;
         },
         "", "WHERE configuration = ? COLLATE NOCASE AND injector_location = ? COLLATE NOCASE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartFilter f;
        c.set(f);
        EXPECT_EQ(f.buildWhereClause(c.alias), c.clause);
        // Ties isEmpty to the clause: a filter may call itself empty exactly when it adds no
        // WHERE.
        EXPECT_EQ(f.isEmpty(), c.clause.empty());
    }
}

// Each criterion is set to a value that is easily mistaken for absent: zero, an empty string or
// Unknown. Being set is what counts, so a maximum price of 0 must still filter.
TEST(PartFilterClause, EveryCriterionAloneMakesTheFilterNonEmpty) {
    const std::vector<std::function<void(PartFilter&)>> setters = {
        [](PartFilter& f) { f.manufacturer = ""; },
        [](PartFilter& f) { f.model = ""; },
        [](PartFilter& f) { f.minPrice = 0; },
        [](PartFilter& f) { f.maxPrice = 0; },
        [](PartFilter& f) { f.maxWeight = 0; },
        [](PartFilter& f) { f.cylinderCount = 0; },
        [](PartFilter& f) { f.configuration = EngineConfiguration::Unknown; },
        [](PartFilter& f) { f.minDisplacement = 0; },
        [](PartFilter& f) { f.maxDisplacement = 0; },
        [](PartFilter& f) { f.minBore = 0; },
        [](PartFilter& f) { f.maxBore = 0; },
        [](PartFilter& f) { f.minStroke = 0; },
        [](PartFilter& f) { f.maxStroke = 0; },
        [](PartFilter& f) { f.material = BlockMaterial::Unknown; },
        [](PartFilter& f) { f.valveConfiguration = ValveConfiguration::Unknown; },
        [](PartFilter& f) { f.valvesPerCylinder = 0; },
        [](PartFilter& f) { f.minChamberVolume = 0; },
        [](PartFilter& f) { f.maxChamberVolume = 0; },
        [](PartFilter& f) { f.chamberType = CombustionChamberType::Unknown; },
        [](PartFilter& f) { f.minPistonBore = 0; },
        [](PartFilter& f) { f.maxPistonBore = 0; },
        [](PartFilter& f) { f.minRodLength = 0; },
        [](PartFilter& f) { f.maxRodLength = 0; },
        [](PartFilter& f) { f.beamType = BeamType::Unknown; },
        [](PartFilter& f) { f.camProfileType = CamProfileType::Unknown; },
        [](PartFilter& f) { f.minIntakeDuration = 0; },
        [](PartFilter& f) { f.maxIntakeDuration = 0; },
        [](PartFilter& f) { f.minLsa = 0; },
        [](PartFilter& f) { f.maxLsa = 0; },
        [](PartFilter& f) { f.bearingType = BearingType::Unknown; },
        [](PartFilter& f) { f.minBoost = 0; },
        [](PartFilter& f) { f.maxBoost = 0; },
        [](PartFilter& f) { f.manifoldConfiguration = ManifoldConfiguration::Unknown; },
        [](PartFilter& f) { f.injectorLocation = InjectorLocation::Unknown; },
    };
    // Counts this list only. A criterion added to PartFilter needs a setter here and a higher
    // number.
    ASSERT_EQ(setters.size(), 34u);
    EXPECT_TRUE(PartFilter{}.isEmpty());
    for (std::size_t i = 0; i < setters.size(); ++i) {
        PartFilter f;
        setters[i](f);
        // Setters have no names, so the message gives the position in the list, counted from 1.
        EXPECT_FALSE(f.isEmpty()) << "criterion " << i + 1;
        EXPECT_EQ(f.buildWhereClause("").rfind("WHERE ", 0), 0u) << "criterion " << i + 1;
    }
}

using Bound = std::variant<std::string, double, long long>;

// What a filter binds, read back with its storage class through
// "SELECT typeof(?1) AS t1, ?1 AS v1, ...".
std::vector<Bound> boundValues(const PartFilter& f, int count) {
    // For a count of 2 the text becomes SELECT typeof(?1) AS t1, ?1 AS v1, typeof(?2) AS t2, ?2 AS
    // v2. Numbered parameters let one bound value serve both the type and the value column.
    std::string sql = "SELECT ";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // The std::string in the middle is needed because two C string pointers cannot be joined
        // with +.
        sql += (i > 1 ? ", " : "") + std::string("typeof(?") + n + ") AS t" + n + ", ?" + n + " AS v" + n;
    }
    Database db(":memory:");
    auto stmt = db.getStatement(sql);
    // SQLite numbers parameters from 1, so the first value of the filter goes to ?1.
    f.bindParameters(*stmt, 1);
    // The ASSERT macros return without a value and do not compile in a function that returns one,
    // hence EXPECT.
    EXPECT_TRUE(stmt->step());
    const Row row = stmt->currentRow();
    std::vector<Bound> values;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const std::string type = row.getString("t" + n);
        if (type == "text") {
            values.emplace_back(row.getString("v" + n));
        } else if (type == "integer") {
            // The cast selects the integer alternative of Bound explicitly. The alternative
            // matters when comparing: 6LL and 6.0 are unequal as variants.
            values.emplace_back(static_cast<long long>(row.getInt("v" + n)));
        } else if (type == "real") {
            values.emplace_back(row.getDouble("v" + n));
        } else {
            // A parameter the filter left unbound is NULL and shows up as the text <null>, so a
            // missing value becomes a visible mismatch instead of being skipped.
            values.emplace_back("<" + type + ">");
        }
    }
    return values;
}

// One filter and the values it must bind, in placeholder order and with the storage type included.
struct BindCase {
    const char* name;
    std::function<void(PartFilter&)> set;
    std::vector<Bound> values;
};

// Covers how criteria are translated on their way into SQL, such as units, patterns and stored
// spellings. A criterion with several placeholders must deliver as many values, even when they
// repeat, as the price limit does.
TEST(PartFilterBinding, ValuesLineUpWithPlaceholdersInMemberOrder) {
    // Enumerators outside the known range bind an unknown text instead of failing: 42 as a valve
    // configuration gives UNKNOWN%, and -3 as a chamber type gives unknown. The valve patterns
    // keep only the family, so Dohc5v binds DOHC% and the 5 is dropped.
    const BindCase cases[] = {
        {"max price twice", [](PartFilter& f) { f.maxPrice = 1500.0; }, {1500.0, 1500.0}},
        {"manufacturer before lsa whatever the setting order",
         [](PartFilter& f) {
             f.maxLsa = 112.5;
             f.manufacturer = "Okabe Precision Works";
         },
         {std::string("Okabe Precision Works"), 112.5}},
        {"model is a substring pattern, wildcards pass through", [](PartFilter& f) { f.model = "4_0%"; },
         {std::string("%4_0%%")}},
        {"displacement cc to litres",
         [](PartFilter& f) {
             // Divided by 1000 for the litres that are bound: 2000 cc becomes 2.0 and 6250 cc
             // becomes 6.25.
             f.minDisplacement = 2000.0;
             f.maxDisplacement = 6250.0;
         },
         {2.0, 6.25}},
        {"layout as family word, count, key and short name", [](PartFilter& f) { f.configuration = EngineConfiguration::V8; },
         {std::string("V"), 8LL, std::string("v8"), std::string("V8")}},
        {"inline four", [](PartFilter& f) { f.configuration = EngineConfiguration::Inline4; },
         {std::string("inline"), 4LL, std::string("inline_4"), std::string("I4")}},
        {"material prefix", [](PartFilter& f) { f.material = BlockMaterial::CastIron; }, {std::string("cast iron%")}},
        {"valve family", [](PartFilter& f) { f.valveConfiguration = ValveConfiguration::Sohc4v; }, {std::string("SOHC%")}},
        {"valve family dohc", [](PartFilter& f) { f.valveConfiguration = ValveConfiguration::Dohc5v; }, {std::string("DOHC%")}},
        {"valve family out of range", [](PartFilter& f) { f.valveConfiguration = static_cast<ValveConfiguration>(42); },
         {std::string("UNKNOWN%")}},
        {"chamber type out of range", [](PartFilter& f) { f.chamberType = static_cast<CombustionChamberType>(-3); },
         {std::string("unknown")}},
        {"beam texts", [](PartFilter& f) { f.beamType = BeamType::HBeam; }, {std::string("H-beam"), std::string("H")}},
        {"bearing texts", [](PartFilter& f) { f.bearingType = BearingType::BallBearing; },
         {std::string("ball_bearing"), std::string("ball")}},
        {"counts as integers",
         [](PartFilter& f) {
             // Expected as integers below, so a count bound as a real would fail even with an
             // equal value.
             f.cylinderCount = 6;
             f.valvesPerCylinder = 4;
         },
         {6LL, 4LL}},
        {"enumerations as key texts",
         [](PartFilter& f) {
             f.camProfileType = CamProfileType::HydraulicRoller;
             f.manifoldConfiguration = ManifoldConfiguration::DualPlane;
             f.injectorLocation = InjectorLocation::ThrottleBody;
         },
         {std::string("hydraulic_roller"), std::string("dual_plane"), std::string("throttle_body")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartFilter f;
        c.set(f);
        // The length of the expected list sets how many parameters are echoed, so a list that is
        // too long ends in <null> entries and does not match.
        EXPECT_EQ(boundValues(f, static_cast<int>(c.values.size())), c.values);
        // As many values as the clause has placeholders.
        const std::string clause = f.buildWhereClause("");
        EXPECT_EQ(static_cast<std::size_t>(std::count(clause.begin(), clause.end(), '?')), c.values.size());
    }
}

// The statement has a parameter that the filter has no value for. SQLite reads an unbound
// parameter as NULL, so a NULL result shows that nothing was written to it.
TEST(PartFilterBinding, EmptyFilterBindsNothing) {
    Database db(":memory:");
    auto stmt = db.getStatement("SELECT ? AS p1");
    PartFilter{}.bindParameters(*stmt, 1);
    ASSERT_TRUE(stmt->step());
    // Column positions start at 0, while parameter positions start at 1.
    EXPECT_TRUE(stmt->currentRow().isNull(0));
}

}  // namespace
}  // namespace velmok::database
