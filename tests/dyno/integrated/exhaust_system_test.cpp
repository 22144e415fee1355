#include "core/engine/airpath/valve_train_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"
#include "dyno/exhaust_system_description.hpp"
#include "dyno/exhaust_valve_process.hpp"
#include "exhaust/exhaust_tuning_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using velmok::core::engine::airpath::CamLobeParameters;
using velmok::core::engine::airpath::ValveTrainSystem;
using velmok::dyno::checkFiringOrder;
using velmok::dyno::exhaustPumpingLoss;
using velmok::dyno::ExhaustSystemDescription;
using velmok::dyno::ExhaustOperatingPoint;
using velmok::dyno::ExhaustValveFigures;
using velmok::dyno::ExhaustValveGeometry;
using velmok::dyno::ExhaustValveProcess;
using velmok::dyno::kNormalExhaustAreaRatio;
using velmok::dyno::kTypicalPairedIntakeValveOverBore;
using velmok::dyno::kZeroOverlapResidualFraction;
using velmok::core::engine::airpath::kReferenceLiftOverDiameter;
using velmok::dyno::overlapResidualFraction;

TEST(ExhaustSystem, FiringOrderMustBeAPermutation) {
    for (const std::vector<std::int32_t>& ok : {std::vector<std::int32_t>{1, 3, 4, 2}, {1, 2}, {1}}) {
        EXPECT_NO_THROW(checkFiringOrder(ok));
    }
    for (const std::vector<std::int32_t>& bad :
         {std::vector<std::int32_t>{2, 3, 4, 5}, {1, 1, 2, 3}, {}, {1, 3, 4}}) {
        EXPECT_THROW(checkFiringOrder(bad), std::invalid_argument);
    }
}

// One cylinder's exhaust: 86 x 86 mm, two 30 mm valves at 10.7 mm lift, Cd 0.4;
// a collector per four primaries.
ExhaustSystemDescription header(int cylinders) {
    ExhaustSystemDescription d;
    d.exhaustValveDiameter_mm = 30.0;
    d.exhaustValveLift_mm = 10.7;
    d.exhaustValveCd = 0.4;
    d.exhaustValvesPerCylinder = 2;
    d.collector.primariesPerCollector = cylinders <= 4 ? cylinders : cylinders / 2;
    for (int i = 1; i <= cylinders; ++i) d.firingOrder.push_back(i);
    return d;
}

// Each cylinder pushes its own charge through its own valves and primary, and
// each bank of four through its own collector and tailpipe: a V8 of the same
// cylinders as an inline four loses exactly as much per cylinder.
TEST(ExhaustSystem, PumpingLossPerCylinderDoesNotDependOnTheCylinderCount) {
    for (double rpm : {1500.0, 4000.0, 6500.0, 8000.0}) {
        const double four = exhaustPumpingLoss(header(4), 86.0, 86.0, 4, rpm);
        const double eight = exhaustPumpingLoss(header(8), 86.0, 86.0, 8, rpm);
        EXPECT_NEAR(eight, four, 1e-9 * four) << rpm;
        // Same for three against six (three primaries per collector).
        const double three = exhaustPumpingLoss(header(3), 86.0, 86.0, 3, rpm);
        EXPECT_NEAR(exhaustPumpingLoss(header(6), 86.0, 86.0, 6, rpm), three, 1e-9 * three) << rpm;
    }
    // A plausible figure for a road exhaust: tens of kPa at high speed, not bars.
    const double high = exhaustPumpingLoss(header(8), 86.0, 86.0, 8, 7000.0);
    EXPECT_GT(high, 5000.0);
    EXPECT_LT(high, 60000.0);
}

TEST(ExhaustSystem, PumpingLossIsZeroAtRestAndNeverNegative) {
    EXPECT_EQ(exhaustPumpingLoss(header(4), 86.0, 86.0, 4, 0.0), 0.0);
    double previous = 0.0;
    for (double rpm = 500.0; rpm <= 9000.0; rpm += 500.0) {
        const double p = exhaustPumpingLoss(header(4), 86.0, 86.0, 4, rpm);
        EXPECT_GT(p, previous) << rpm;  // more flow, more loss
        previous = p;
    }
}

// Overlap = intake opening before top dead centre (D/2 - centreline) plus
// exhaust closing after it, for lobes of 220 deg and the given centrelines.
ValveTrainSystem withOverlap(double overlap_deg) {
    ValveTrainSystem v;
    const double c = 110.0 - overlap_deg / 2.0;  // each side contributes half
    v.baseIntake = CamLobeParameters{10.0, 220.0, c, 110.0};
    v.baseExhaust = CamLobeParameters{10.0, 220.0, c, 110.0};
    v.highIntake = v.baseIntake;
    v.highExhaust = v.baseExhaust;
    return v;
}

// Two intake valves typical for the 86 mm bore (0.36 of it, 31 mm), exhaust
// valves of the normal share of their area unless scaled, a typical head's
// curtain discharge coefficients.
ExhaustValveGeometry cylinder(double exhaustAreaScale = 1.0) {
    ExhaustValveGeometry g;
    g.bore_m = 0.086;
    g.stroke_m = 0.086;
    g.rodLength_m = 0.143;
    g.compressionRatio = 10.0;
    g.intakeValveDiameter_m = 0.086 * kTypicalPairedIntakeValveOverBore;
    g.intakeValves = 2;
    g.exhaustValveDiameter_m = g.intakeValveDiameter_m * std::sqrt(kNormalExhaustAreaRatio * exhaustAreaScale);
    g.exhaustValves = 2;
    g.cdLiftOverDiameter = {0.0, 0.1, 0.2, 0.3};
    g.cd = {0.0, 0.31, 0.42, 0.39};
    return g;
}

// A back pressure rising with the square of speed: 4 kPa at 6000 rpm.
double pipes(double rpm) { return 4000.0 * (rpm / 6000.0) * (rpm / 6000.0); }

// Exhaust valves of the normal area on the reference lobe cost nothing over
// the normal exhaust the filling relations hold; smaller ones cost a share of
// the normal's loss that grows with speed (the blowdown falls behind as well
// as the stroke's flow speeding up). The normal's own loss is the piston
// pushing the gas through its valves at a mean flow coefficient of 0.35: at
// 6000 rpm on this 86 x 86 mm cylinder (two 25.9 mm valves, gas at 105.3 kPa
// and 970 K, 0.362 kg/m^3) the gas passes at 271 m/s, which costs
// (0.362 / 2) (pi^2 / 6) 271^2 = 21.8 kPa.
TEST(ExhaustSystem, ValveProcessCountsOnlyWhatDepartsFromANormalExhaust) {
    // The exhaust lobe is the reference intake lobe's (220 deg centred 110 deg
    // from top centre, lift 0.28 of the valve), on valves of the normal size.
    ValveTrainSystem v = withOverlap(0.0);
    v.baseExhaust.maxLift_mm = kReferenceLiftOverDiameter * cylinder().exhaustValveDiameter_m * 1000.0;
    v.highExhaust = v.baseExhaust;
    const ExhaustValveProcess normal(cylinder(), &v, pipes);
    const ExhaustValveProcess small(cylinder(0.8), &v, pipes);
    double previous = 0.0;
    for (double rpm : {2000.0, 4000.0, 6000.0}) {
        EXPECT_NEAR(normal.evaluate(rpm, {}).pumpingLoss_Pa, 0.0, 1e-6) << rpm;
        const auto figures = small.evaluate(rpm, {});
        const double share = figures.pumpingLoss_Pa / figures.normalPumpingLoss_Pa;
        EXPECT_GT(share, previous) << rpm;
        previous = share;
    }
    EXPECT_NEAR(normal.evaluate(6000.0, {}).normalPumpingLoss_Pa, 21.8e3, 0.2e3);
    // Past that both exhausts choke through most of the stroke.
    EXPECT_NEAR(normal.evaluate(8000.0, {}).pumpingLoss_Pa, 0.0, 1e-6);
    previous = small.evaluate(8000.0, {}).pumpingLoss_Pa;
    // At 8000 rpm a few per cent of a full-load mean effective pressure
    // (about 1 MPa), never bars.
    EXPECT_GT(previous, 0.002e6);
    EXPECT_LT(previous, 0.1e6);
}

// The exhaust the overlap pushes back grows with the overlap, is nothing
// where the lobes just meet at 0.050 in and runs continuously through the
// speeds (no law switching at any speed).
TEST(ExhaustSystem, OverlapResidualGrowsWithOverlapAndIsContinuousInSpeed) {
    const ValveTrainSystem none = withOverlap(0.0);
    EXPECT_EQ(ExhaustValveProcess(cylinder(), &none, pipes).at(3000.0, {}).overlapResidual, 0.0);
    EXPECT_NEAR(overlapResidualFraction(0.0), kZeroOverlapResidualFraction, 1e-15);
    double previous = 0.0;
    for (double o : {10.0, 20.0, 40.0, 60.0}) {
        const ValveTrainSystem v = withOverlap(o);
        const ExhaustValveProcess p(cylinder(), &v, pipes);
        const double x = p.at(2000.0, {}).overlapResidual;
        EXPECT_GT(x, previous) << o;
        previous = x;
        for (double rpm = 2990.0; rpm < 3010.0; rpm += 0.5) {
            EXPECT_NEAR(p.at(rpm + 0.5, {}).overlapResidual, p.at(rpm, {}).overlapResidual, 1e-4) << o << " at " << rpm;
        }
    }
    // Forty degrees of overlap push back a few per cent of the charge at a
    // back pressure of a few kPa, never most of it.
    const ValveTrainSystem forty = withOverlap(40.0);
    const double x = ExhaustValveProcess(cylinder(), &forty, pipes).at(6000.0, {}).overlapResidual;
    EXPECT_GT(x, 0.005);
    EXPECT_LT(x, 0.1);
}

// The overlap passes gas from the higher pressure to the lower: exhaust
// standing above the manifold (a turbine's inlet over its boost) pushes back,
// a manifold above the exhaust (a blower) scavenges the clearance's residual
// but never more than it holds, and equal pressures move nothing.
TEST(ExhaustSystem, OverlapFlowsFromTheHigherPressureToTheLower) {
    const ValveTrainSystem forty = withOverlap(40.0);
    ExhaustValveProcess p(cylinder(), &forty, pipes);
    const auto residualAt = [&](double manifold_Pa, double exhaust_Pa, double rpm = 3000.0) {
        return p.at(rpm, {manifold_Pa, 320.0, 101325.0, exhaust_Pa}).overlapResidual;
    };
    EXPECT_GT(residualAt(130000.0, 180000.0), 0.005);
    EXPECT_EQ(residualAt(150000.0, 150000.0), 0.0);
    const double scavenged = residualAt(180000.0, 130000.0);
    EXPECT_LT(scavenged, -0.005);
    EXPECT_GE(scavenged, -kZeroOverlapResidualFraction);
    EXPECT_EQ(residualAt(400000.0, 101325.0, 500.0), -kZeroOverlapResidualFraction);
    EXPECT_GE(overlapResidualFraction(scavenged), 0.0);
}

// Advancing the exhaust cam moves its lobe earlier: the valve opens earlier,
// giving up expansion work that a slow engine does not win back on the exhaust
// stroke, and closes earlier, so less of it overlaps the intake.
TEST(ExhaustSystem, AnAdvancedExhaustCamOpensEarlierAndOverlapsLess) {
    ValveTrainSystem v = withOverlap(30.0);
    const ExhaustValveProcess p(cylinder(), &v, pipes);
    const ExhaustValveFigures stock = p.evaluate(1500.0, {});
    ASSERT_GT(stock.overlapResidual, 0.0);
    for (const double advance : {10.0, 20.0}) {
        v.exhaustPhaseOffset_deg = advance;
        const ExhaustValveFigures advanced = p.evaluate(1500.0, {});
        EXPECT_GT(advanced.pumpingLoss_Pa, stock.pumpingLoss_Pa + 100.0) << advance;
        EXPECT_LT(advanced.overlapResidual, stock.overlapResidual) << advance;
    }
}

// The normal exhaust the filling relations hold has, per cylinder, about 0.7
// of the area of intake valves typical for the bore, whatever the valve count: Heywood 1988 (section
// 6.3) gives exhaust valve heads of 0.8-0.85 of the intake's diameter on a
// two-valve head (0.64-0.72 of its area). An exhaust of that share on the
// reference lobe costs next to nothing beside one a fifth smaller, on a four-
// valve head and on a three-valve head whose one exhaust valve has the area
// of two.
TEST(ExhaustSystem, TheNormalExhaustHasAboutSevenTenthsOfTheIntakeArea) {
    for (const int exhaustValves : {2, 1}) {
        for (const double areaRatio : {0.66, 0.72}) {
            const auto at = [&](double share) {
                ExhaustValveGeometry g = cylinder();
                g.exhaustValves = exhaustValves;
                const double scale = std::sqrt(share * g.intakeValves / exhaustValves);
                g.exhaustValveDiameter_m = g.intakeValveDiameter_m * scale;
                ValveTrainSystem v = withOverlap(0.0);
                v.baseExhaust.maxLift_mm = kReferenceLiftOverDiameter * g.exhaustValveDiameter_m * 1000.0;
                v.highExhaust = v.baseExhaust;
                return ExhaustValveProcess(g, &v, pipes).evaluate(6000.0, {}).pumpingLoss_Pa;
            };
            const double smaller = at(0.8 * areaRatio);
            ASSERT_GT(smaller, 0.0);
            EXPECT_LT(std::abs(at(areaRatio)), 0.25 * smaller) << exhaustValves << " valves, " << areaRatio;
        }
    }
}

// The normal exhaust is one exhaust for the engine: neither the intake cam
// that runs (a longer or higher lobe, a switching train's other cam) nor the
// engine's own exhaust port moves what it costs, so a cam switch or a better
// port is judged against the same yardstick.
TEST(ExhaustSystem, TheNormalExhaustFollowsNeitherTheIntakeCamNorTheEnginesPort) {
    const ExhaustValveGeometry base = [] {
        ExhaustValveGeometry g = cylinder();
        g.normalCdLiftOverDiameter = g.cdLiftOverDiameter;
        g.normalCd = g.cd;
        return g;
    }();
    const ValveTrainSystem stock = withOverlap(0.0);
    const double normal = ExhaustValveProcess(base, &stock, pipes).evaluate(6000.0, {}).normalPumpingLoss_Pa;
    ASSERT_GT(normal, 0.0);
    struct Case {
        const char* what;
        std::function<void(ExhaustValveGeometry&, ValveTrainSystem&)> edit;
    };
    const Case cases[] = {
        {"longer, higher intake lobe",
         [](ExhaustValveGeometry&, ValveTrainSystem& v) {
             v.baseIntake.duration_deg = 260.0;
             v.baseIntake.maxLift_mm = 12.0;
             v.highIntake = v.baseIntake;
         }},
        {"switching train on its high cam",
         [](ExhaustValveGeometry&, ValveTrainSystem& v) {
             v.kind = velmok::core::engine::airpath::ValveTrainKind::PROFILE_SWITCHING;
             v.highIntake.duration_deg = 250.0;
             v.highIntake.maxLift_mm = 11.5;
             v.switchRpm = 5000.0;
         }},
        {"better exhaust port", [](ExhaustValveGeometry& g, ValveTrainSystem&) { g.cd = {0.0, 0.40, 0.52, 0.50}; }},
    };
    for (const Case& c : cases) {
        ExhaustValveGeometry g = base;
        ValveTrainSystem v = stock;
        c.edit(g, v);
        if (v.kind == velmok::core::engine::airpath::ValveTrainKind::PROFILE_SWITCHING) {
            ASSERT_TRUE(v.getEffectiveCamProfile(6000.0, 1.0).highCamActive);
        }
        EXPECT_NEAR(ExhaustValveProcess(g, &v, pipes).evaluate(6000.0, {}).normalPumpingLoss_Pa, normal, 1e-9 * normal)
            << c.what;
    }
}

// The figures remembered for a grid speed belong to the cams and gas they
// were worked out on: after a cam moves or switches, or the boost changes, the
// process answers what a fresh one does.
TEST(ExhaustSystem, RememberedFiguresFollowACamChange) {
    ValveTrainSystem v = withOverlap(30.0);
    v.kind = velmok::core::engine::airpath::ValveTrainKind::PROFILE_SWITCHING;
    v.externalSwitchControl = true;
    v.highIntake.duration_deg = 250.0;
    v.highExhaust.duration_deg = 250.0;
    v.highExhaust.maxLift_mm = 12.0;
    const struct {
        const char* change;
        std::function<void(ValveTrainSystem&, ExhaustOperatingPoint&)> apply;
    } changes[] = {
        {"exhaust phase", [](ValveTrainSystem& t, ExhaustOperatingPoint&) { t.exhaustPhaseOffset_deg = 15.0; }},
        {"intake phase", [](ValveTrainSystem& t, ExhaustOperatingPoint&) { t.intakePhaseOffset_deg = -15.0; }},
        {"high cam", [](ValveTrainSystem& t, ExhaustOperatingPoint&) { t.highCamEngaged = true; }},
        {"boost", [](ValveTrainSystem&, ExhaustOperatingPoint& p) { p = {160000.0, 320.0, 101325.0, 0.0}; }},
    };
    for (const auto& c : changes) {
        ValveTrainSystem train = v;
        ExhaustOperatingPoint point;
        ExhaustValveProcess remembered(cylinder(), &train, pipes);
        const ExhaustValveFigures before = remembered.at(3010.0, point);
        c.apply(train, point);
        ExhaustValveProcess fresh(cylinder(), &train, pipes);
        const ExhaustValveFigures after = remembered.at(3010.0, point);
        EXPECT_NE(after.overlapResidual, before.overlapResidual) << c.change;
        EXPECT_EQ(after.overlapResidual, fresh.at(3010.0, point).overlapResidual) << c.change;
        EXPECT_EQ(after.pumpingLoss_Pa, fresh.at(3010.0, point).pumpingLoss_Pa) << c.change;
    }
}

// The remembered nodes of speed and boost answer what the process works out
// directly, blown or not: the pumping figure (a difference of two events'
// work, so it crosses zero) to 5 Pa, a few millionths of a full-load mean
// effective pressure.
TEST(ExhaustSystem, RememberedNodesAnswerTheDirectFigures) {
    ValveTrainSystem v = withOverlap(30.0);
    ExhaustValveProcess p(cylinder(0.8), &v, pipes);
    for (const double manifold : {101325.0, 143000.0, 187654.0}) {
        for (const double turbine : {0.0, 123456.0, 221000.0}) {
            const ExhaustOperatingPoint point{manifold, 315.0, 101325.0, turbine};
            for (const double rpm : {1500.0, 4000.0, 6500.0}) {
                const ExhaustValveFigures direct = p.evaluate(rpm, point);
                const ExhaustValveFigures remembered = p.at(rpm, point);
                EXPECT_NEAR(remembered.pumpingLoss_Pa, direct.pumpingLoss_Pa, 5.0)
                    << manifold << " " << turbine << " " << rpm;
                EXPECT_NEAR(remembered.overlapResidual, direct.overlapResidual, 1e-12) << manifold << " " << rpm;
            }
        }
    }
}

}  // namespace

namespace tuned {

using velmok::dyno::kTunedAnalysisStep_rpm;
using velmok::dyno::TunedExhaustContext;
using velmok::dyno::tunedResidualFraction;
using velmok::exhaust::ExhaustTuningModel;

TunedExhaustContext fourIntoOne(const ExhaustTuningModel* model) {
    TunedExhaustContext c;
    c.model = model;
    c.tuning.tuningEnabled = true;
    c.primary.length_mm = 860.0;
    c.primary.diameter_mm = 40.0;
    c.firingOrder = {1, 3, 4, 2};
    c.cylinders = 4;
    c.bore_m = 0.081;
    c.stroke_m = 0.0873;
    return c;
}

// The wave analysis runs at grid speeds only; between them the callback moves
// in a straight line, and a whole band of speeds costs two analyses.
TEST(TunedExhaust, AnalysedOnASpeedGridAndInterpolatedBetween) {
    ExhaustTuningModel model;
    const TunedExhaustContext c = fourIntoOne(&model);
    const double lo = 5000.0, hi = lo + kTunedAnalysisStep_rpm;
    const double atLo = tunedResidualFraction(c, 0.01, lo);
    const double atHi = tunedResidualFraction(c, 0.01, hi);
    EXPECT_EQ(model.analysesSimulated(), 2);
    EXPECT_NEAR(tunedResidualFraction(c, 0.01, 0.5 * (lo + hi)), 0.5 * (atLo + atHi), 1e-12);
    for (int i = 1; i < 25; ++i) tunedResidualFraction(c, 0.01, lo + i * kTunedAnalysisStep_rpm / 25.0);
    EXPECT_EQ(model.analysesSimulated(), 2);
    EXPECT_TRUE(std::isfinite(tunedResidualFraction(c, 0.01, 0.0)));
}

// The quarter wave is counted at one collector's pulses: a V8 on two
// four-into-one collectors tunes where a four on one does, and with 800 mm
// primaries in gas of 850 K + 0.02 K per rpm that is 30 sqrt(399 T) / (4 x 0.8)
// = 5821 rpm (T = 966 K); an eight-into-one header tunes near half of it.
TEST(TunedExhaust, QuarterWaveSpeedCountsOneCollectorsPulses) {
    velmok::dyno::ExhaustSystemDescription four;
    four.primary.length_mm = 800.0;
    four.collector.primariesPerCollector = 4;
    velmok::dyno::ExhaustSystemDescription eight = four;
    EXPECT_NEAR(velmok::dyno::quarterWaveTunedSpeed(four, 4), 5821.0, 3.0);
    EXPECT_NEAR(velmok::dyno::quarterWaveTunedSpeed(eight, 8), 5821.0, 3.0);
    eight.collector.primariesPerCollector = 8;
    const double eightIntoOne = velmok::dyno::quarterWaveTunedSpeed(eight, 8);
    EXPECT_GT(eightIntoOne, 2800.0);
    EXPECT_LT(eightIntoOne, 2950.0);
}

}  // namespace tuned
// A throttled cylinder blows down little, and at the lightest loads the
// event's own normal loss passes through zero: the figures stay bounded by
// the normal's displacement loss and move smoothly with the manifold's
// pressure all the way down, never magnified by a normal loss near zero.
TEST(ExhaustSystem, ThrottledFiguresStayBoundedAndSmooth) {
    const ValveTrainSystem v = withOverlap(0.0);
    const ExhaustValveProcess small(cylinder(0.8), &v, pipes);
    for (const double rpm : {1000.0, 3000.0, 6000.0}) {
        const double displacement = small.evaluate(rpm, {}).normalPumpingLoss_Pa;
        ASSERT_GT(displacement, 0.0) << rpm;
        double previous = 0.0;
        for (double p = 10000.0; p <= 101000.0; p += 1000.0) {
            velmok::dyno::ExhaustOperatingPoint point;
            point.manifoldPressure_Pa = p;
            const double difference = small.evaluate(rpm, point).pumpingLoss_Pa;
            EXPECT_LE(std::abs(difference), displacement) << rpm << " rpm at " << p << " Pa";
            if (p > 10000.0) {
                EXPECT_LE(std::abs(difference - previous), 0.05 * displacement) << rpm << " rpm at " << p << " Pa";
            }
            previous = difference;
        }
    }
}
