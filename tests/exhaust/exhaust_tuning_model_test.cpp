/*
 * Checks the exhaust wave analysis against hand calculations, physical bounds over a grid of
 * engines and speeds, and input it has to refuse or cannot simulate. analyze goes through the
 * model object's memo, while the static analyzeUncached needs no object and leaves the memo alone.
 * A fallback result is finite and plausible too, so the grid and slow-speed tests also demand a
 * silent stderr; without that, a simulation that gave up could pass their bounds.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "exhaust/exhaust_tuning_model.hpp"

using namespace velmok::exhaust;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

constexpr double kAtm = 101325.0;

// Firing order 1, 2, ..., n. It starts at 1 because cylinder numbers are one-based: a 0 in the
// order is rejected.
std::vector<std::int32_t> inOrder(int n) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    return v;
}

// Exhaust flow and temperature of an engine of n half-litre cylinders at full
// load, the way the engine's callbacks estimate them.
struct OperatingPoint {
    double massFlow, temperature;
};
// Worked example for four cylinders at 6000 rpm: 2.0 litres in all, 50 cycles per second (rpm /
// 120, two turns per cycle) and a filling factor of 0.849 give about 0.100 kg/s at 970 K. The
// filling factor stops changing at 7000 rpm, where h reaches 1 and the factor 0.85.
OperatingPoint fullLoad(int n, double rpm) {
    const double h = std::min(1.0, rpm / 7000.0);
    const double displacement = std::numbers::pi / 4.0 * 0.086 * 0.086 * 0.086;
    return {displacement * n * 1.184 * rpm / 120.0 * (0.8 + 0.1 * h - 0.05 * h * h), 850.0 + 0.02 * rpm};
}

// Flattens a result so that tests can check or compare it number by number. A field takes part in
// those checks only if it is listed here; the three valve pressure vectors are not, and have tests
// of their own.
std::vector<double> fieldsOf(const ExhaustTuningResult& r) {
    std::vector<double> v{r.backPressure_Pa,     r.peakPressure_Pa,         r.veMultiplier,
                          r.scavengeTerm,        r.trappingFactor,          r.residualFraction,
                          r.waveScavenging,      r.mufflerPressureDrop_Pa,  r.secondaryPressureDrop_Pa,
                          r.backPressureFraction, r.tunedRpm,               r.tuningQuality,
                          r.pumpingBackPressure_Pa, r.collectorEfficiency};
    v.insert(v.end(), r.peakPressurePerCylinder.begin(), r.peakPressurePerCylinder.end());
    return v;
}

}  // namespace

TEST(ExhaustTuningModelTest, RejectsFiringOrdersThatDoNotFitTheEngine) {
    const ExhaustTuningModel m;
    struct Case {
        int n;
        std::vector<std::int32_t> order;
        const char* message;
    };
    // An order of the wrong length and a number outside 1..n give different messages; 0 and 5 sit
    // just outside the range for four cylinders. With no cylinders the empty order has the
    // matching size, yet it is refused with the size message.
    const Case cases[] = {
        {4, {1, 3, 4}, "Firing order size must match numCylinders"},
        {4, {}, "Firing order size must match numCylinders"},
        {0, {}, "Firing order size must match numCylinders"},
        {4, {1, 3, 0, 2}, "Invalid cylinder number in firing order"},
        {4, {1, 3, 5, 2}, "Invalid cylinder number in firing order"},
    };
    for (const auto& c : cases) {
        try {
            m.analyze(3000.0, 0.05, 900.0, c.n, {}, {}, {}, c.order, {});
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A primary length of zero or a diameter that is not a number throws, unlike an unusable speed
    // or temperature, which ends in the fallback estimate.
    EXPECT_THROW(m.analyze(3000.0, 0.05, 900.0, 4, {0.0, 44.5}, {}, {}, inOrder(4), {}), std::invalid_argument);
    EXPECT_THROW(m.analyze(3000.0, 0.05, 900.0, 4, {800.0, std::nan("")}, {}, {}, inOrder(4), {}),
                 std::invalid_argument);
}

// The function takes diameters, so n times the area means sqrt(n) times the diameter: four 40 mm
// primaries match an 80 mm collector. For the open end, 40 mm into 400 mm is an area ratio of 1 to
// 100, and (1 - 100) / (1 + 100) = -0.980.
TEST(ExhaustTuningModelTest, JunctionReflectionFollowsTheImpedanceMismatch) {
    // n primaries of area A into a collector of area n A: matched, no reflection.
    for (int n : {1, 4, 8})
        EXPECT_NEAR(ExhaustTuningModel::junctionReflection(n, 40.0, 40.0 * std::sqrt(n), 900.0), 0.0, 1e-12);
    EXPECT_GT(ExhaustTuningModel::junctionReflection(4, 40.0, 0.0, 900.0), 0.999);   // closed
    EXPECT_LT(ExhaustTuningModel::junctionReflection(1, 40.0, 400.0, 900.0), -0.97); // open
}

TEST(ExhaustTuningModelTest, StaysFiniteAndBoundedOverEnginesAndSpeeds) {
    struct Header {
        PrimaryTubeConfig primary;
        CollectorConfig collector;
        double flowScale;
    };
    const Header headers[] = {
        {{800.0, 44.5}, {0, 76.0, 4}, 1.0},    // the engine set-up's defaults
        {{250.0, 38.0}, {1, 60.0, 4}, 1.0},    // short primaries
        {{1200.0, 50.0}, {3, 0.0, 4}, 1.0},    // collector closed off
        {{600.0, 35.0}, {0, 300.0, 4}, 5.0},   // huge collector, five times the flow
        {{800.0, 44.5}, {0, 76.0, 4}, 100.0},  // absurd flow: pulses at their ceiling
    };
    const ExhaustTuningModel m;
    for (int n : {1, 4, 6, 8, 12}) {
        for (double rpm : {800.0, 3000.0, 7000.0, 12000.0}) {
            for (const auto& h : headers) {
                // Comparing addresses works only because h is a reference into headers. One and
                // four cylinders run all five headers, the larger engines just the first, which
                // makes 40 + 12 = 52 analyses.
                if (n > 4 && &h != &headers[0]) continue;  // keep the table small
                SCOPED_TRACE(std::to_string(n) + " cylinders, " + std::to_string(rpm) + " rpm, primary " +
                             std::to_string(h.primary.length_mm));
                const auto op = fullLoad(n, rpm);
                // GoogleTest allows one stderr capture at a time, so each pass has to collect its
                // own before the next begins.
                CaptureStderr();
                const auto r = m.analyze(rpm, op.massFlow * h.flowScale, op.temperature, n, h.primary, h.collector,
                                         RestrictionConfig{}, inOrder(n), ExhaustTuningConfig{});
                // The waves were simulated, not replaced by the fallback.
                EXPECT_EQ(GetCapturedStderr(), "");
                for (double v : fieldsOf(r)) EXPECT_TRUE(std::isfinite(v));
                ASSERT_EQ(r.peakPressurePerCylinder.size(), static_cast<std::size_t>(n));
                for (double p : r.peakPressurePerCylinder) {
                    // A passive pipe cannot exceed twice the strongest pulse
                    // (full reflection at a closed end).
                    EXPECT_GE(p, 10132.5);
                    // 1013250 Pa is ten atmospheres, so the limit is 101325 + 2 * 911925 = 1925175
                    // Pa.
                    EXPECT_LT(p, kAtm + 2.0 * (1013250.0 - kAtm));
                    EXPECT_LE(p, r.peakPressure_Pa);
                }
                EXPECT_GE(r.backPressure_Pa, 0.0);
                EXPECT_EQ(r.pumpingBackPressure_Pa, r.backPressure_Pa);
                // 0.05 is also the residual without flow or in the fallback, and 1.0 the
                // fallback's veMultiplier: over this grid the waves may improve on the untuned
                // engine but not make it worse.
                EXPECT_GE(r.residualFraction, 0.01);
                EXPECT_LE(r.residualFraction, 0.05);
                EXPECT_GE(r.veMultiplier, 1.0);
                EXPECT_LE(r.veMultiplier, 1.2);
                EXPECT_NEAR(r.trappingFactor, 1.0 - r.scavengeTerm, 1e-15);
            }
        }
    }
}

// Two cycles are 1440 crank degrees, about 48,000 steps at this step size. A run cut short before
// the second cycle would leave cylinders without their pulse.
TEST(ExhaustTuningModelTest, CoversTwoCyclesEvenWhenTheCrankStepIsTiny) {
    // 300 rpm on short primaries: about 0.03 crank degrees per time step.
    const auto op = fullLoad(4, 300.0);
    CaptureStderr();
    const auto r = ExhaustTuningModel::analyzeUncached(300.0, op.massFlow, op.temperature, 4, {250.0, 38.0}, {}, {},
                                                       {1, 3, 4, 2}, {});
    EXPECT_EQ(GetCapturedStderr(), "");
    // Every cylinder's pulse reached its collector end during the second cycle.
    for (double p : r.peakPressurePerCylinder) EXPECT_GT(p, kAtm + 100.0);
}

TEST(ExhaustTuningModelTest, WithoutExhaustFlowNothingMoves) {
    const auto r = ExhaustTuningModel::analyzeUncached(5000.0, 0.0, 950.0, 4, {}, {}, {}, {1, 3, 4, 2}, {});
    for (double p : r.peakPressurePerCylinder) EXPECT_NEAR(p, kAtm, 1e-6);
    EXPECT_NEAR(r.backPressure_Pa, 0.0, 1e-6);
    // The steady drops grow with the square of the flow and so are exactly zero here, while the
    // simulated pressures are allowed some rounding.
    EXPECT_EQ(r.mufflerPressureDrop_Pa, 0.0);
    EXPECT_EQ(r.secondaryPressureDrop_Pa, 0.0);
    EXPECT_EQ(r.residualFraction, 0.05);
    for (const auto* v : {&r.valveMeanPressurePerCylinder, &r.valveBlowdownPressurePerCylinder,
                          &r.valveOverlapPressurePerCylinder}) {
        ASSERT_EQ(v->size(), 4u);
        for (double p : *v) EXPECT_NEAR(p, kAtm, 1e-6);
    }
}

// The valve end over its cylinder's events: each valve's own pulse stands
// above the pipe's mean during its blow-down, and by the overlap, with the
// valve closing and the pulse gone down the pipe, it has fallen below the
// blow-down's pressure; every primary of an even-firing four sees the same.
TEST(ExhaustTuningModelTest, RecordsTheValveEndOverBlowdownAndOverlap) {
    const OperatingPoint op = fullLoad(4, 6000.0);
    const auto r = ExhaustTuningModel::analyzeUncached(6000.0, op.massFlow, op.temperature, 4, {}, {}, {},
                                                       {1, 3, 4, 2}, {});
    ASSERT_EQ(r.valveOverlapPressurePerCylinder.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_GT(r.valveBlowdownPressurePerCylinder[j], r.valveMeanPressurePerCylinder[j] + 1000.0) << j;
        EXPECT_LT(r.valveOverlapPressurePerCylinder[j], r.valveBlowdownPressurePerCylinder[j]) << j;
        // Cylinder 0 is the reference for the others; the 1 % leaves room for small differences
        // between primaries that fire at different times.
        EXPECT_NEAR(r.valveMeanPressurePerCylinder[j], r.valveMeanPressurePerCylinder[0],
                    0.01 * r.valveMeanPressurePerCylinder[0]) << j;
    }
}

// With these inputs the gas density is 0.338 kg/m3. The muffler pipe of 31.75 mm radius then sees
// 93.5 m/s and loses about 2.4 kPa, and the secondary restriction of 0.002 m2 sees 148 m/s and
// loses about 7.4 kPa. The term in the square of the flow adds 4 kPa, so the back pressure has to
// reach at least 13.8 kPa.
TEST(ExhaustTuningModelTest, SteadyLossesMatchHandCalculation) {
    ExhaustTuningConfig tuning;
    tuning.hasSecondaryRestriction = true;
    const double mdot = 0.1, T = 1000.0;
    const auto r = ExhaustTuningModel::analyzeUncached(6000.0, mdot, T, 4, {}, {}, {}, {1, 3, 4, 2}, tuning);
    const double rho = kAtm / (300.0 * T);
    const double v = mdot / (rho * std::numbers::pi * 0.03175 * 0.03175);
    EXPECT_NEAR(r.mufflerPressureDrop_Pa, 0.5 * rho * v * v * (0.5 + 2.0 * 0.75 * 0.75), 1e-9);
    const double v2 = mdot / (rho * 0.002);
    EXPECT_NEAR(r.secondaryPressureDrop_Pa, rho * v2 * v2, 1e-9);
    EXPECT_GE(r.backPressure_Pa, r.mufflerPressureDrop_Pa + r.secondaryPressureDrop_Pa + 400000.0 * mdot * mdot - 1e-9);
    // The cap of 0.5 takes effect only from a back pressure of 337750 Pa.
    EXPECT_NEAR(r.backPressureFraction, std::min(0.5, 0.15 * r.backPressure_Pa / kAtm), 1e-15);
}

TEST(ExhaustTuningModelTest, QuarterWaveTuning) {
    const double T = 900.0;
    const double a = std::sqrt(399.0 * T);
    const int n = 4;
    const double L = 0.8;
    // Quarter wavelength at the collector's pulse frequency n rpm / 120.
    const double tuned = 30.0 * a / (n * L);
    struct Case {
        double ratio, quality;
    };
    // Quality falls faster further from the tuned speed: 0.1 is lost over the first 20 %, another
    // 0.55 over the next 30 %.
    for (const Case c : {Case{1.0, 1.0}, Case{1.2, 0.9}, Case{1.5, 0.35}}) {
        const auto r = ExhaustTuningModel::analyzeUncached(tuned * c.ratio, 0.05, T, n, {800.0, 44.5}, {}, {},
                                                           inOrder(n), {});
        EXPECT_NEAR(r.tuningQuality, c.quality, 1e-9) << c.ratio;
        EXPECT_NEAR(r.tunedRpm, tuned, 1e-9);
    }
    // Guards the hand formula itself: a length left in millimetres would give under 6 rpm.
    EXPECT_GT(tuned, 4000.0);
    EXPECT_LT(tuned, 8000.0);
    const auto fast = ExhaustTuningModel::analyzeUncached(7000.0, 0.05, T, n, {}, {}, {}, inOrder(n), {});
    EXPECT_NEAR(fast.collectorEfficiency, 0.45, 1e-15);
}

TEST(ExhaustTuningModelTest, FallsBackToTheUntunedEstimateWithAWarning) {
    const ExhaustTuningModel m;
    struct Case {
        double rpm, temperature;
        bool warns;
    };
    // 1 rpm is finite and positive but still falls back; its two cycles would last 240 s. Standing
    // still is an ordinary state, so 0 rpm gives the same estimate without a warning.
    for (const Case c : {Case{3000.0, std::nan(""), true}, Case{3000.0, -5.0, true}, Case{1.0, 900.0, true},
                         Case{std::nan(""), 900.0, true}, Case{0.0, 900.0, false}}) {
        CaptureStderr();
        const auto r = m.analyze(c.rpm, 0.05, c.temperature, 4, {}, {}, {}, {1, 3, 4, 2}, {});
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(err.find("[WARN][exhaust]") != std::string::npos, c.warns) << c.rpm << " " << c.temperature;
        EXPECT_EQ(r.veMultiplier, 1.0);
        EXPECT_EQ(r.waveScavenging, 0.0);
        EXPECT_EQ(r.residualFraction, 0.05);
        // Exact equality holds because the fallback reports ambient pressure itself, not a
        // simulated value near it.
        EXPECT_EQ(r.peakPressurePerCylinder, std::vector<double>(4, kAtm));
        for (double v : fieldsOf(r)) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(ExhaustTuningModelTest, MemoReturnsBitIdenticalResultsPerOperatingPoint) {
    ExhaustTuningModel m;
    const auto op = fullLoad(4, 5000.0);
    EXPECT_EQ(m.analysesSimulated(), 0);
    const auto first = m.analyze(5000.0, op.massFlow, op.temperature, 4, {}, {}, {}, {1, 3, 4, 2}, {});
    EXPECT_EQ(m.memoSize(), 1u);
    const auto again = m.analyze(5000.0, op.massFlow, op.temperature, 4, {}, {}, {}, {1, 3, 4, 2}, {});
    EXPECT_EQ(m.memoSize(), 1u);
    EXPECT_EQ(m.analysesSimulated(), 1);  // the repeat was a memo hit
    const auto direct =
        ExhaustTuningModel::analyzeUncached(5000.0, op.massFlow, op.temperature, 4, {}, {}, {}, {1, 3, 4, 2}, {});
    const auto a = fieldsOf(first), b = fieldsOf(again), c = fieldsOf(direct);
    ASSERT_EQ(a.size(), c.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Bits are compared because == would accept 0.0 for -0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i]));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(c[i]));
    }
    // Any argument the analysis reads makes a new operating point.
    m.analyze(5000.0, op.massFlow, op.temperature, 4, {}, {}, {}, {1, 2, 4, 3}, {});
    m.analyze(5000.0, op.massFlow, op.temperature, 4, {700.0, 44.5}, {}, {}, {1, 3, 4, 2}, {});
    EXPECT_EQ(m.memoSize(), 3u);
    // The first point and the two variants; the direct call in between does not count.
    EXPECT_EQ(m.analysesSimulated(), 3);
    // Forgetting the results does not reset the counter, so the next analysis takes it from 3 to
    // 4.
    m.clearMemo();
    EXPECT_EQ(m.memoSize(), 0u);
    m.analyze(5000.0, op.massFlow, op.temperature, 4, {}, {}, {}, {1, 3, 4, 2}, {});
    EXPECT_EQ(m.analysesSimulated(), 4);  // simulated again once forgotten
}
