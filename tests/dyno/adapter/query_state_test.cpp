#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/dyno_engine_adapter.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// A torque query answers from its arguments alone: the charge it is asked at,
// not the boost of whatever query ran before it.
namespace {

namespace fs = std::filesystem;
using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;
using velmok::core::engine::OperatingState;

const fs::path kExamples = fs::path(VELMOK_SOURCE_DIR) / "data/examples";

EngineConfig turboExample() {
    return velmok::core::engine::loadEngineConfigFile((kExamples / "turbo_inline4_ecu.json").string());
}

// A boosted charge against a turbine's inlet, settled so the oil stands at its
// balance whatever ran before.
OperatingState boosted(const DynoEngineAdapter& adapter, double manifold_Pa, double exhaust_Pa) {
    OperatingState s = adapter.cycleModel()->ambientState();
    s.manifoldPressure_Pa = manifold_Pa;
    s.manifoldTemperature_K = s.chargeTemperature_K = 320.0;
    s.exhaustPressure_Pa = exhaust_Pa;
    s.settled = true;
    return s;
}

TEST(QueryState, TheSameStateAnswersTheSameAfterQueriesAtAnotherBoost) {
    DynoEngineAdapter adapter(turboExample(), true, kExamples);
    const auto* model = adapter.cycleModel();
    const OperatingState asked = boosted(adapter, 150000.0, 170000.0);
    const double first = model->calculateBrakeTorqueAtRPM(4000.0, 1.0, asked);
    const double other = model->calculateBrakeTorqueAtRPM(4000.0, 1.0, boosted(adapter, 200000.0, 260000.0));
    adapter.getSettledTorqueAtRPM(6000.0, 1.0);
    EXPECT_NE(other, first);  // the state is what the answer follows
    EXPECT_EQ(model->calculateBrakeTorqueAtRPM(4000.0, 1.0, asked), first);
}

// The pumping, residual and fresh-share figures of a state are those an engine
// that never ran a query gives for it, and they move with the state: the
// turbocharged engine's pumping with its turbine's inlet, the K20A's overlap
// residual with exhaust standing above its manifold.
TEST(QueryState, EachGasExchangeFigureIsThatOfTheStateItIsAsked) {
    for (const char* file : {"turbo_inline4_ecu.json", "honda_k20a.json"}) {
        const EngineConfig engine = velmok::core::engine::loadEngineConfigFile((kExamples / file).string());
        DynoEngineAdapter fresh(engine, true, kExamples);
        DynoEngineAdapter used(engine, true, kExamples);
        // Queries of the cycle at another boost (the adapter's would also move the K20A's cams).
        const OperatingState other = boosted(used, 200000.0, 260000.0);
        for (const double rpm : {2500.0, 6000.0}) used.cycleModel()->calculateBrakeTorqueAtRPM(rpm, 1.0, other);
        const auto* a = fresh.cycleModel();
        const auto* b = used.cycleModel();
        const OperatingState air = a->ambientState();
        const OperatingState pushedBack = boosted(fresh, 150000.0, 220000.0);
        for (const OperatingState& s : {air, pushedBack}) {
            EXPECT_EQ(b->pumpingLossCallback(4000.0, s), a->pumpingLossCallback(4000.0, s)) << file;
            EXPECT_EQ(b->getResidualGasFractionCalculator()(4000.0, s), a->getResidualGasFractionCalculator()(4000.0, s))
                << file;
            EXPECT_EQ(b->freshChargeShareCallback(4000.0, s), a->freshChargeShareCallback(4000.0, s)) << file;
        }
        const auto& residual = b->getResidualGasFractionCalculator();
        const bool moved = b->pumpingLossCallback(4000.0, pushedBack) > b->pumpingLossCallback(4000.0, air) ||
                           (residual(4000.0, pushedBack) > residual(4000.0, air) &&
                            b->freshChargeShareCallback(4000.0, pushedBack) < b->freshChargeShareCallback(4000.0, air));
        EXPECT_TRUE(moved) << file;
    }
}

}  // namespace
