// A catalogue centrifugal blower on the engine it is fitted to: it compresses
// the air the engine takes at the manifold's state, and its rating, written by
// the apply, bounds the air its impeller passes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/result_caveats.hpp"

namespace velmok::database::blower_rating {
namespace {

using core::engine::EngineConfig;

constexpr double kPsi_Pa = 6894.757;
constexpr double kAirR = 287.058;
constexpr double kAirCp = 1005.0;
constexpr double kCubicFeetPerMinutePerCubicMetrePerSecond = 60.0 / 0.028316846592;
constexpr const char* kFlowKey = "forced_induction.supercharger.rated_flow_cfm";
constexpr const char* kBoostKey = "forced_induction.supercharger.rated_boost_psi";
enum { kHc1 = 9, kHc2 = 10, kSc75 = 11 };
constexpr const char* kLs3 = "data/engines/ls3_stock.json";
constexpr const char* kK20a = "data/examples/honda_k20a.json";

EngineConfig withBlower(const char* file, int id) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    EngineConfig engine = testing::loadEngine(file);
    BuildSelection build;
    build.supercharger = parts.getSupercharger(id);
    const ApplyResult applied = applyBuild(engine, build, ApplyOptions{});
    EXPECT_TRUE(applied.ok) << applied.message;
    return engine;
}

double sweptVolume_m3(const EngineConfig& e) {
    return 0.7853981633974483 * e.getBore() * e.getBore() * e.getStroke() * e.getCylinderCount();
}

// Air (kg/s) the engine takes at the last query's manifold state, by hand.
double engineAirFlow(const dyno::DynoEngineAdapter& a, const EngineConfig& e, double rpm) {
    const double rho = a.lastIntakePressure() / (kAirR * a.lastIntakeTemperature());
    return a.volumetricEfficiencyAt(rpm) * rho * sweptVolume_m3(e) * rpm / 120.0;
}

// The drive is the isentropic work over the impeller's and the belt's
// efficiencies on all the air the engine takes, about 1.5-2.2 times the air
// of the unblown engine at these boosts. Both points lie below the rated flow.
TEST(CentrifugalBlowerFlow, DriveIsTheWorkOnTheAirTheEngineTakes) {
    struct Point {
        const char* file;
        int unit;
        double rpm;
    };
    for (const Point p : {Point{kLs3, kSc75, 4500.0}, Point{kK20a, kHc1, 8400.0}}) {
        SCOPED_TRACE(std::string(p.file) + " " + std::to_string(p.unit));
        const EngineConfig engine = withBlower(p.file, p.unit);
        dyno::DynoEngineAdapter adapter(engine, true);
        adapter.getTorqueAtRPM(p.rpm, 1.0);
        const auto* sc = adapter.supercharger();
        ASSERT_GT(sc->pressureRatio, 1.3);
        const double t1 = engine.ambient_temperature_K;
        const double hand = kAirCp * t1 * (std::pow(sc->pressureRatio, 0.2857) - 1.0) /
                            (sc->adiabaticEfficiency * 0.97) * engineAirFlow(adapter, engine, p.rpm);
        EXPECT_NEAR(sc->drivePower_W, hand, 0.1 * hand);
    }
}

// The SC-75 (700 cfm at 10 psi) on the 6.2 L V8 reaches its rated flow near
// 4500 rpm; past it the impeller is choked: the engine never takes more inlet
// air than the rating, the boost falls short of the 20.8 psi the unbounded
// speed-squared curve gave at the redline, and the run says where.
TEST(CentrifugalBlowerFlow, RatedFlowBoundsTheAirTheImpellerPasses) {
    const EngineConfig engine = withBlower(kLs3, kSc75);
    ASSERT_DOUBLE_EQ(engine.get<double>(kFlowKey, 0.0), 700.0);
    ASSERT_DOUBLE_EQ(engine.get<double>(kBoostKey, 0.0), 10.0);
    dyno::DynoEngineAdapter adapter(engine, true);
    const double inletDensity = engine.getAmbientPressure() / (kAirR * engine.ambient_temperature_K);
    double most_cfm = 0.0;
    for (double rpm = 1500.0; rpm <= 6600.0; rpm += 100.0) {
        adapter.getTorqueAtRPM(rpm, 1.0);
        const double cfm = engineAirFlow(adapter, engine, rpm) / inletDensity * kCubicFeetPerMinutePerCubicMetrePerSecond;
        EXPECT_LE(cfm, 700.0 * (1.0 + 1e-6)) << rpm << " rpm";
        most_cfm = std::max(most_cfm, cfm);
    }
    EXPECT_GT(most_cfm, 699.0);
    EXPECT_LT(adapter.supercharger()->boostPressure_Pa, 15.0 * kPsi_Pa);

    const auto warning = dyno::blowerFlowLimitWarning(adapter.blowerFlowLimitSpan(),
                                                      adapter.supercharger()->ratedBoost_Pa);
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->rfind("Supercharger at its rated flow of 700 cfm (rated at 10.0 psi) from ", 0), 0u) << *warning;
    EXPECT_NE(warning->find(" to 6600 rpm: "), std::string::npos) << *warning;
    const double from = std::stod(warning->substr(warning->find(" from ") + 6));
    EXPECT_NEAR(from, 4500.0, 500.0) << *warning;
}

// Below its rated flow a rating takes nothing away: each unit gives the boost
// it gives unrated wherever it passes less. Unrated, its run says that no flow
// limit is known.
TEST(CentrifugalBlowerFlow, RatingLeavesTheBoostBelowItAndItsAbsenceIsSaid) {
    struct Pair {
        const char* file;
        int unit;
    };
    for (const Pair p : {Pair{kLs3, kHc1}, Pair{kLs3, kHc2}, Pair{kK20a, kHc1}, Pair{kK20a, kHc2}, Pair{kK20a, kSc75}}) {
        SCOPED_TRACE(std::string(p.file) + " " + std::to_string(p.unit));
        const EngineConfig rated = withBlower(p.file, p.unit);
        ASSERT_NE(rated.findKey(kFlowKey), nullptr);
        EngineConfig unrated = rated;
        unrated.remove(kFlowKey);
        unrated.remove(kBoostKey);
        dyno::DynoEngineAdapter a(rated, true);
        dyno::DynoEngineAdapter b(unrated, true);
        const double limit_kgps = rated.get<double>(kFlowKey) / kCubicFeetPerMinutePerCubicMetrePerSecond *
                                  rated.getAmbientPressure() / (kAirR * rated.ambient_temperature_K);
        const double redline = rated.get<double>("operating_limits.redline_rpm");
        int compared = 0;
        for (double rpm = 1500.0; rpm <= redline; rpm += 250.0) {
            a.getTorqueAtRPM(rpm, 1.0);
            b.getTorqueAtRPM(rpm, 1.0);
            if (a.supercharger()->massFlow_kgps >= limit_kgps * (1.0 - 1e-9)) continue;
            const double unratedBoost = b.supercharger()->boostPressure_Pa;
            EXPECT_NEAR(a.supercharger()->boostPressure_Pa, unratedBoost, 0.02 * std::abs(unratedBoost)) << rpm;
            ++compared;
        }
        EXPECT_GT(compared, 10);
        bool said = false;
        for (const auto& w : dyno::definitionWarnings(unrated)) said = said || w.find("no flow limit is known") != std::string::npos;
        EXPECT_TRUE(said);
        for (const auto& w : dyno::definitionWarnings(rated)) EXPECT_EQ(w.find("no flow limit"), std::string::npos) << w;
    }
}

// A rating of nothing would be a wheel that passes no air: refused by name.
TEST(CentrifugalBlowerFlow, RatingOfNothingIsRefused) {
    for (const char* key : {kFlowKey, kBoostKey}) {
        for (const double value : {0.0, -700.0}) {
            EngineConfig engine = withBlower(kLs3, kSc75);
            engine.createNestedKey(key, value);
            try {
                EngineConfig reloaded{static_cast<const utils::config::Config&>(engine)};
                ADD_FAILURE() << key << " " << value << " accepted";
            } catch (const utils::config::ConfigException& e) {
                EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace velmok::database::blower_rating
