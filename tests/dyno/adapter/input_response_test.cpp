// One input changed on a shipped engine moves its static figures the way an
// engine's would.
#include "core/engine/config/engine_config.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "dyno/inertia_dyno.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace velmok::dyno;
using velmok::core::engine::EngineConfig;

using velmok::testing::dataFile;

using velmok::testing::staticTorqueRows;

double peakPower_kW(const std::map<long, double>& rows) {
    double best = 0.0;
    for (const auto& [rpm, torque] : rows) best = std::max(best, torque * rpm * std::numbers::pi / 30.0 / 1000.0);
    return best;
}

// Peak static power of `file` with `edit` applied, over start..end rpm.
double peakPower(const char* file, const std::function<void(EngineConfig&)>& edit, double start, double end) {
    const auto path = dataFile(file);
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
    edit(e);
    return peakPower_kW(staticTorqueRows(e, path.parent_path(), start, end));
}

// At one lift a larger intake valve opens more flow area; where the filling
// is already at its limit that area carries it to higher speeds, never lower.
// Past 36 mm the K20A's flow no longer limits its filling below its rev limit,
// and the slower inflow of larger valves traps less behind its late-closing
// lobe there: its cases stop where the flow still limits.
TEST(InputResponse, LargerIntakeValveNeverLowersPeakPower) {
    const struct {
        const char* file;
        std::vector<double> diameters_mm;
        double start, end;
        bool strictlyRising;
    } cases[] = {
        {"examples/honda_k20a.json", {33.0, 34.0, 35.0, 36.0, 37.0, 38.0}, 6000.0, 8400.0, false},
        {"engines/ls3_stock.json", {52.0, 55.0, 58.0}, 4500.0, 6600.0, true},
    };
    for (const auto& c : cases) {
        double previous = 0.0;
        for (const double d : c.diameters_mm) {
            const double p = peakPower(
                c.file, [&](EngineConfig& e) { e.set("valvetrain.intake_valve_diameter_mm", d); }, c.start, c.end);
            if (c.strictlyRising) {
                EXPECT_GT(p, previous) << c.file << " at " << d << " mm";
            } else {
                EXPECT_GE(p, previous) << c.file << " at " << d << " mm";
            }
            previous = p;
        }
    }
}

EngineConfig loadData(const char* file) {
    return velmok::core::engine::loadEngineConfigFile(dataFile(file).string());
}

// Recirculated exhaust is a share of the gas the cylinder inducts: at full
// load it takes the place of that much fresh air, and of the fuel it burns.
TEST(InputResponse, RecirculatedExhaustDisplacesFreshCharge) {
    constexpr double kRate = 0.3;
    EngineConfig plain = loadData("examples/honda_k20a.json");
    plain.set("knock.enabled", false);
    EngineConfig recirculated = plain;
    recirculated.set("egr.enabled", true);
    recirculated.set("egr.fixed_rate", kRate);

    const velmok::core::engine::thermodynamics::OttoCycle withoutEgr(plain, true);
    const velmok::core::engine::thermodynamics::OttoCycle withEgr(recirculated, true);
    // The cooler diluted charge also loses a little less heat to the walls, the
    // more so the slower the engine turns.
    for (const double rpm : {3000.0, 5000.0, 8000.0}) {
        const double ratio = withEgr.calculateNetWork(rpm, 1.0) / withoutEgr.calculateNetWork(rpm, 1.0);
        EXPECT_NEAR(ratio, 1.0 - kRate, 0.05 * (1.0 - kRate)) << rpm << " rpm";
    }

    const auto folder = dataFile("examples/honda_k20a.json").parent_path();
    const auto before = staticTorqueRows(plain, folder, 1000.0, 8400.0);
    const auto after = staticTorqueRows(recirculated, folder, 1000.0, 8400.0);
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [rpm, torque] : before) EXPECT_LT(after.at(rpm), torque) << rpm << " rpm";
}

// A flat map of one value (ECU maps over speed and manifold pressure).
nlohmann::json flatMap(double value) {
    return {{"rpm_axis", {1000, 8400}}, {"map_axis_kPa", {20, 300}}, {"values", {{value, value}, {value, value}}}};
}

// The ECU's mixture is what burns, whether or not the ECU also sets the spark:
// a lean mixture has less fuel to release, a very rich one more than its air
// can burn and a slower, cooler flame.
TEST(InputResponse, LambdaMapMixtureReachesTheCycle) {
    for (const bool sparkMap : {false, true}) {
        auto torqueAt = [&](double lambda) {
            const auto path = dataFile("examples/honda_k20a.json");
            EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
            e.set("knock.enabled", false);
            e.createNestedKey("ecu.fuel.lambda_map", flatMap(lambda));
            if (sparkMap) e.createNestedKey("ecu.ignition.timing_map", flatMap(25.0));
            DynoEngineAdapter adapter(e, true, path.parent_path());
            return adapter.getSettledTorqueAtRPM(4100.0, 1.0);
        };
        const double rich = torqueAt(0.7), stoichiometric = torqueAt(1.0), lean = torqueAt(1.2);
        EXPECT_LT(lean, stoichiometric) << "spark map " << sparkMap;
        EXPECT_LT(rich, stoichiometric) << "spark map " << sparkMap;
    }
}

// The gain the knock retard brings is the spark's alone: with the ECU's mixture
// and no spark map it is the gain a spark map holding the base timing reports.
TEST(InputResponse, SparkPastBestGainComparesAtTheECUsMixture) {
    auto largestGain = [](bool sparkMap) {
        const auto path = dataFile("examples/honda_k20a.json");
        EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
        e.createNestedKey("ecu.fuel.lambda_map", flatMap(1.1));
        if (sparkMap) e.createNestedKey("ecu.ignition.timing_map", flatMap(e.getIgnitionTimingBTDC()));
        DynoEngineAdapter adapter(e, true, path.parent_path());
        adapter.clearSparkPastBestSpan();
        for (double rpm = 2000.0; rpm <= 3000.0; rpm += 100.0) adapter.getTorqueAtRPM(rpm, 1.0);
        return adapter.sparkPastBestSpan().largest;
    };
    const double withoutSparkMap = largestGain(false);
    EXPECT_GT(withoutSparkMap, 0.0);
    EXPECT_NEAR(withoutSparkMap, largestGain(true), 1e-9);
}

// Held at 100 C, a grade that is thicker when hot shears a thicker film in the
// bearings and on the liner: more friction, less power. A file without a grade
// runs the default grade's oil.
TEST(InputResponse, ThickerOilGradeCostsPower) {
    // In order of viscosity at 100 C; the number after the W is the hot grade.
    const char* const grades[] = {"0W-16", "0W-20", "5W-20",  "5W-30",  "10W-30",
                                  "5W-40", "10W-40", "15W-40", "15W-50", "20W-50"};
    auto powerWith = [](const char* grade) {
        return peakPower(
            "examples/honda_k20a.json",
            [&](EngineConfig& e) {
                e.set("mechanical.detailed_friction.enabled", true);
                e.set("mechanical.detailed_friction.oil_thermal_feedback", false);
                e.set("thermal.oil_temperature_K", 373.15);
                if (grade != nullptr) e.set("mechanical.detailed_friction.oil_grade", std::string(grade));
            },
            6000.0, 8400.0);
    };
    auto hotGrade = [](const std::string& grade) { return grade.substr(grade.find('-') + 1); };
    double previous = 0.0;
    std::string previousGrade;
    for (const char* grade : grades) {
        const double p = powerWith(grade);
        if (!previousGrade.empty()) {
            if (hotGrade(grade) != hotGrade(previousGrade)) {
                EXPECT_LT(p, previous) << previousGrade << " -> " << grade;
            } else {
                // One hot grade is one viscosity at 100 C, whatever the winter number.
                EXPECT_NEAR(p, previous, 1e-9 * previous) << previousGrade << " -> " << grade;
            }
        }
        previous = p;
        previousGrade = grade;
    }
    EXPECT_DOUBLE_EQ(powerWith(nullptr), powerWith("10W-40"));
}

// From the thinnest common hot grade to the thickest, oil held at 100 C: a
// warm engine's hydrodynamic friction grows with the square root of viscosity
// (about 2.4 times here), its windage and boundary friction not at all, so
// the thick oil costs a few percent of peak power, not a sixth.
TEST(InputResponse, HotGradeSpanCostsAFewPercentOfPeakPower) {
    const struct {
        const char* file;
        double start, end;
        double leastCost, mostCost;  // share of the thin oil's peak power
    } cases[] = {
        {"examples/honda_k20a.json", 6000.0, 8400.0, 0.005, 0.06},
        {"examples/exhaust_tuned_inline4.json", 5600.0, 7200.0, 0.0, 0.08},
        {"examples/e85_fuel_file_inline4.json", 6000.0, 7800.0, 0.0, 0.08},
        {"examples/knock_limited_regular_fuel.json", 5000.0, 6500.0, 0.0, 0.08},
        {"examples/supercharged_inline4.json", 5000.0, 6800.0, 0.0, 0.08},
        {"examples/turbo_inline4_ecu.json", 5000.0, 7000.0, 0.0, 0.08},
        {"engines/ls3_stock.json", 5000.0, 6600.0, 0.0, 0.08},
        // The diesel is held to a hand figure: on the thin oil its power peaks at
        // the band's start, 3500 rpm (S = 11.7 m/s), where its class puts C S =
        // 12000 x 11.7 = 140 kPa of FMEP in film shear; the span raises that by
        // (15.4/14.8)^0.5 - (6.5/14.8)^0.5 = 0.357 of itself, 50 kPa against a
        // thin-oil BMEP of 849 kPa (68.75 kW from 2.78 L): about 5.9 %.
        {"examples/na_diesel_inline4.json", 3500.0, 4400.0, 0.05, 0.07},
    };
    for (const auto& c : cases) {
        auto powerWith = [&](const char* grade) {
            return peakPower(
                c.file,
                [&](EngineConfig& e) {
                    e.set("mechanical.detailed_friction.enabled", true);
                    e.set("mechanical.detailed_friction.oil_thermal_feedback", false);
                    e.set("thermal.oil_temperature_K", 373.15);
                    e.set("mechanical.detailed_friction.oil_grade", std::string(grade));
                },
                c.start, c.end);
        };
        const double thin = powerWith("0W-20");
        const double cost = 1.0 - powerWith("20W-50") / thin;
        EXPECT_GT(cost, c.leastCost) << c.file;
        EXPECT_LE(cost, c.mostCost) << c.file;
    }
}

}  // namespace
