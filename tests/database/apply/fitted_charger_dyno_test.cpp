// A catalogue charger fitted to an engine that had none runs as the apply
// sized it: a centrifugal blower near its rated boost at its rated flow, a
// turbocharger on a wastegate that holds its spring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../queries/seeded_catalogue.hpp"
#include "database/apply_build.hpp"
#include "dyno/dyno_engine_adapter.hpp"

namespace velmok::database {
namespace {

using core::engine::EngineConfig;

constexpr double kTenPsi_Pa = 10.0 * 6894.757;
constexpr double kCubicFeetPerMinutePerCubicMetrePerSecond = 60.0 / 0.028316846592;

struct FittedCharger {
    EngineConfig engine;
    ApplyResult applied;
};

FittedCharger fitCharger(const char* file, int turbo, int blower) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    FittedCharger f{testing::loadEngine(file), {}};
    BuildSelection s;
    if (turbo > 0) s.turbocharger = parts.getTurbocharger(turbo);
    if (blower > 0) s.supercharger = parts.getSupercharger(blower);
    f.applied = applyBuild(f.engine, s, ApplyOptions{});
    EXPECT_TRUE(f.applied.ok) << f.applied.message;
    return f;
}

const std::string* noteContaining(const ApplyResult& r, const std::string& text) {
    const auto it = std::find_if(r.notes.begin(), r.notes.end(),
                                 [&](const std::string& n) { return n.find(text) != std::string::npos; });
    return it == r.notes.end() ? nullptr : &*it;
}

// An impeller's boost grows with the square of its speed; the unit is rated
// at 10 psi where it passes its rated flow. On the 6.2 L V8 the SC-75
// (700 cfm) and the HC-1 (900 cfm) reach that flow below the redline, and
// there give about 10 psi; the HC-2 (1250 cfm) is rated beyond what the engine
// draws, so it is geared to give its rated boost at the redline. No bypass
// valve holds an impeller's boost, and none is spoken of.
TEST(FittedChargerDyno, CentrifugalBlowerGivesItsRatedBoostAtItsRatedFlow) {
    struct Unit {
        int id;
        double ratedCfm;
    };
    for (const Unit unit : {Unit{11, 700.0}, Unit{9, 900.0}}) {
        SCOPED_TRACE(unit.id);
        const FittedCharger f = fitCharger("data/engines/ls3_stock.json", 0, unit.id);
        EXPECT_EQ(noteContaining(f.applied, "bypass"), nullptr);
        dyno::DynoEngineAdapter adapter(f.engine, true);
        const double pa = f.engine.getAmbientPressure();
        const double ta = f.engine.ambient_temperature_K;
        double nearest = 1e9;
        double boostThere = 0.0;
        double rpmThere = 0.0;
        for (double rpm = 1500.0; rpm <= 6600.0; rpm += 100.0) {
            adapter.getTorqueAtRPM(rpm, 1.0);
            const auto* sc = adapter.supercharger();
            // The air the blower passes, in volume at its inlet.
            const double inlet_cfm = sc->massFlow_kgps / (pa / (287.058 * ta)) * kCubicFeetPerMinutePerCubicMetrePerSecond;
            if (std::abs(inlet_cfm - unit.ratedCfm) < nearest) {
                nearest = std::abs(inlet_cfm - unit.ratedCfm);
                boostThere = sc->boostPressure_Pa;
                rpmThere = rpm;
            }
        }
        EXPECT_LT(nearest, 20.0) << "the engine never draws the rated flow";
        EXPECT_NEAR(boostThere, kTenPsi_Pa, 0.3 * kTenPsi_Pa) << rpmThere << " rpm";
    }

    const FittedCharger large = fitCharger("data/engines/ls3_stock.json", 0, 10);
    ASSERT_NE(noteContaining(large.applied, "as this engine never draws that flow"), nullptr);
    dyno::DynoEngineAdapter adapter(large.engine, true);
    adapter.getTorqueAtRPM(6600.0, 1.0);
    EXPECT_NEAR(adapter.supercharger()->boostPressure_Pa, kTenPsi_Pa, 0.3 * kTenPsi_Pa);
}

// The largest catalogue turbocharger on the stock 6.2 L V8, which had none:
// its gate holds the spring from 5000 rpm to the redline, and the run finds
// no gate too small.
TEST(FittedChargerDyno, FittedTurboGetsAGateThatHoldsItsSpring) {
    const FittedCharger f = fitCharger("data/engines/ls3_stock.json", 11, 0);
    EXPECT_NE(noteContaining(f.applied, "forced_induction.turbo.wastegate_area_mm2 set to "), nullptr);
    const double spring_Pa = f.engine.get<double>("forced_induction.turbo.wastegate_spring_psi") * 6894.757;
    dyno::DynoEngineAdapter adapter(f.engine, true);
    for (double rpm = 5000.0; rpm <= 6600.0; rpm += 200.0) {
        adapter.getTorqueAtRPM(rpm, 1.0);
        ASSERT_TRUE(adapter.lastTurboReading().has_value());
        EXPECT_NEAR(adapter.lastTurboReading()->boost_Pa, spring_Pa, 15000.0) << rpm << " rpm";
    }
    for (const auto& caveat : adapter.getResultCaveats()) {
        EXPECT_EQ(caveat.find("wastegate is too small"), std::string::npos) << caveat;
    }
}

// Every catalogue turbocharger on the V8 and on the 2.0 L four, neither of
// which had one: with its gate fully open no unit's boost runs more than
// 15 kPa over the spring anywhere from 1500 rpm to the redline.
TEST(FittedChargerDyno, NoFittedTurboOutrunsItsOpenGate) {
    Database db(testing::SeededCatalogue::path().string(), SQLITE_OPEN_READONLY);
    PartsDatabase parts(db);
    for (const char* file : {"data/engines/ls3_stock.json", "data/examples/honda_k20a.json"}) {
        for (const auto& unit : parts.getTurbochargers()) {
            SCOPED_TRACE(std::string(file) + " " + unit.model);
            const FittedCharger f = fitCharger(file, unit.id, 0);
            dyno::DynoEngineAdapter adapter(f.engine, true);
            const double redline = f.engine.get<double>("operating_limits.redline_rpm");
            for (double rpm = 1500.0; rpm <= redline; rpm += 250.0) adapter.getTorqueAtRPM(rpm, 1.0);
            const auto& over = adapter.turboLimitSpans().aboveAim;
            EXPECT_LE(over.any ? over.largest : 0.0, 15000.0) << "at " << over.largestAtRpm << " rpm";
        }
    }
}

// The micro turbo's 17 lb/min against the V8's draw at its spring: said.
TEST(FittedChargerDyno, TurboRatedBelowTheEnginesDrawIsNamed) {
    const FittedCharger micro = fitCharger("data/engines/ls3_stock.json", 10, 0);
    const std::string* finding = noteContaining(micro.applied, "rated flow of 17 lb/min is below the ");
    ASSERT_NE(finding, nullptr);
    EXPECT_NE(finding->find("lb/min (corrected) the engine draws at the spring's 10 psi"), std::string::npos)
        << *finding;
    const FittedCharger matched = fitCharger("data/examples/honda_k20a.json", 2, 0);  // 45 lb/min on 2.0 L
    EXPECT_EQ(noteContaining(matched.applied, "lb/min (corrected) the engine draws"), nullptr);
}

}  // namespace
}  // namespace velmok::database
