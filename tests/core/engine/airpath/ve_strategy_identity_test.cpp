// The calibrated strategy reuses its intake model and per-crank-step tables
// between queries. These values were recorded from the straightforward
// computation (a fresh cam profile and intake system per query, every crank
// quantity evaluated in the loop); the reuse must reproduce them bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "../../../fixtures/airpath_fixtures.hpp"
#include "core/engine/airpath/intake_system.hpp"
#include "core/engine/airpath/ve_strategy.hpp"

namespace {

using namespace velmok::core::engine::airpath;
using velmok::testing::dualPhasedCams;
using velmok::testing::fixedCams;
using velmok::testing::fourCylinderIntake;

// The position in this list is the column in kRecordedRawVE. The Switching variant changes cams at
// 5000 rpm, so its first three speeds run the base lobe and the last two the high one.
constexpr double kSpeeds[] = {900.0, 2750.5, 4000.0, 6123.25, 7500.0};

// The numeric value is the row in kRecordedRawVE, and the first test casts 0 to 7 back to this
// type. A new variant therefore goes at the end, with its own recorded row and a higher loop
// bound.
enum class Variant { Plenum, Itb, CoarseCrank, FineCrank, ScaledCdFilter, Phasing, Switching, LobeTable };

// The strategy is built with the address of valveTrain, so a Setup has to stay where it was
// created; makeSetup hands it out on the heap for that reason. Members are destroyed in reverse
// order, so the strategy goes before the train it points to.
struct Setup {
    ValveTrainSystem valveTrain;
    std::unique_ptr<VVTAwareVEStrategy> strategy;
};

// Starts from fixed cams on the standard four-cylinder intake and changes just what the variant
// needs. Changes to the config have to come before the strategy is constructed, while the Cd model
// and the lobe table are set on the finished strategy.
std::unique_ptr<Setup> makeSetup(Variant variant) {
    auto s = std::make_unique<Setup>();
    s->valveTrain = fixedCams();
    IntakeSystemConfig c = fourCylinderIntake();
    switch (variant) {
        case Variant::Itb: c.manifoldType = 1; break;
        case Variant::CoarseCrank: c.crankPointsPerCycle = 360; break;
        case Variant::FineCrank: c.crankPointsPerCycle = 1000; break;
        case Variant::ScaledCdFilter:
            // The target over base ratio multiplies Cd by 0.57 / 0.5 = 1.14.
            c.cdScaleBase = 0.5;
            c.cdScaleTarget = 0.57;
            c.airFilterCoefficient = 2500.0;
            c.numCylinders = 6;
            break;
        case Variant::Phasing:
            // At the 4000 rpm crossover the phase is zero, which is why this variant's recorded
            // value there equals the Plenum one. At 900 rpm the advance is 20 x (1 - 900 / 4000) =
            // 15.5 degrees.
            s->valveTrain.kind = ValveTrainKind::INTAKE_PHASING;
            s->valveTrain.intakeMaxAdvance_deg = 20.0;
            s->valveTrain.intakeMaxRetard_deg = 10.0;
            s->valveTrain.intakeCrossoverRpm = 4000.0;
            break;
        case Variant::Switching:
            s->valveTrain.kind = ValveTrainKind::PROFILE_SWITCHING;
            s->valveTrain.switchRpm = 5000.0;
            // The 106 degree centreline differs from the 110 given to the strategy below, so a
            // strategy that used its own centre for this lobe would miss the expected values.
            s->valveTrain.highIntake = {12.5, 270.0, 106.0, 112.0};
            s->valveTrain.highExhaust = {11.5, 265.0, 110.0, 112.0};
            break;
        default: break;
    }
    // 1000.0 and 8000.0 are the bounds of the reference sweep that the first test repeats by hand
    // for the Switching variant.
    s->strategy = std::make_unique<VVTAwareVEStrategy>(&s->valveTrain, c, 112.0, 110.0, 0.88, 5500.0, 0.6, 3500.0,
                                                       1000.0, 8000.0, HeadType::performance_4v);
    // Replaces the head type's table after construction. The recorded row belongs to the 0.55
    // curve, so results worked out with the earlier model must not survive this call.
    if (variant == Variant::ScaledCdFilter) s->strategy->setCdModel(std::make_unique<EmpiricalCdModel>(0.55));
    // A measured-style lobe in degrees and metres, symmetric about its 10.5 mm peak at angle 0.
    if (variant == Variant::LobeTable)
        s->strategy->setLobeTable({-130.0, -90.0, -40.0, 0.0, 40.0, 90.0, 130.0},
                                  {0.0, 0.002, 0.008, 0.0105, 0.008, 0.002, 0.0});
    return s;
}

// Raw VE at each of kSpeeds, then the reference sweep's largest raw VE.
constexpr std::uint64_t kRecordedRawVE[][6] = {
    {0x3fdc4978bf457c8aull, 0x3fe1eff2e99785bdull, 0x3fe2016e06eb4562ull, 0x3fe1ebb306e6a556ull, 0x3fe399b9899e9b42ull, 0x3fe399b9899e9b42ull},
    {0x3fdd0256854517fcull, 0x3fe20ff005aa22dfull, 0x3fe2214e03513fb1ull, 0x3fe21475dad9e6d2ull, 0x3fe3009bc9f75785ull, 0x3fe3009bc9f75785ull},
    {0x3fd794b8e5caee05ull, 0x3fe1842a524fdfd0ull, 0x3fe19f53b04a0b0dull, 0x3fe184bd0ecc829bull, 0x3fe3399e7c3492a7ull, 0x3fe3399e7c3492a7ull},
    {0x3fdb196b4652bc80ull, 0x3fe155f6e49acd33ull, 0x3fe16dba8bd41c14ull, 0x3fe15957f04c0f4aull, 0x3fe30a48f2b140a9ull, 0x3fe30a48f2b140a9ull},
    {0x3fd9d2fe2875cc00ull, 0x3fe1829578ee010dull, 0x3fe1bdfc0ec67a5bull, 0x3fe1ea52f2f9943bull, 0x3fe3abafe634afedull, 0x3fe3abafe634afedull},
    {0x3fdea37a115a5d30ull, 0x3fe2879a8fd522adull, 0x3fe2016e06eb4562ull, 0x3fe14656753324c8ull, 0x3fe2b7649f29c53bull, 0x3fe2d6214506a1e8ull},
    {0x3fdc4978bf457c8aull, 0x3fe1eff2e99785bdull, 0x3fe2016e06eb4562ull, 0x3fe14ba2ec76befaull, 0x3fe30d4f9619f5b3ull, 0x3fe30d4f9619f5b3ull},
    {0x3fdf6aff5573a451ull, 0x3fe24a9a3108d5f6ull, 0x3fe218bad9421468ull, 0x3fe1c06dc09d83edull, 0x3fe3611d160bc2feull, 0x3fe3611d160bc2feull},
};

// Recording the bits keeps the expected doubles exact, with no rounding through decimal text, so
// the tests can compare with EXPECT_EQ instead of a tolerance.
double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The straightforward computation for the lobe the valve train runs, on that
// lobe's own centreline.
double freshRawVE(const ValveTrainSystem& v, double rpm) {
    // The phase and the lobe both depend on speed, so the train is asked first, at full load.
    const EffectiveCamProfile e = v.getEffectiveCamProfile(rpm, 1.0);
    const CamLobeParameters& lobe = e.highCamActive ? v.highIntake : v.baseIntake;
    // Uses the standard intake and the performance_4v table, so the result is comparable just with
    // variants that keep both, as Switching does. Lift goes from mm to metres, and an advance is
    // subtracted from the centreline because an earlier lobe has a smaller angle.
    IntakeSystem system(fourCylinderIntake(),
                        CamProfile::fromParameters(e.intakeDuration_deg, e.intakeLift_mm / 1000.0, 0.00127,
                                                   lobe.centerline_deg - e.intakePhase_deg, 40.0));
    system.setCdModel(createCdModelForHeadType(HeadType::performance_4v));
    return system.simulateDynamic(rpm).volumetricEfficiency;
}

TEST(VEStrategyIdentityTest, RawVEMatchesTheRecordedFreshSystemValuesBitForBit) {
    for (int v = 0; v <= 7; ++v) {
        SCOPED_TRACE(v);
        const auto s = makeSetup(static_cast<Variant>(v));
        // A switching train's lobes each run on their own centreline (the
        // high one here 4 deg before the strategy's): worked out afresh.
        std::uint64_t expected[6];
        // Copied because the Switching variant overwrites its entries with freshly computed ones.
        std::copy(std::begin(kRecordedRawVE[v]), std::end(kRecordedRawVE[v]), expected);
        if (static_cast<Variant>(v) == Variant::Switching) {
            for (int i = 0; i < 5; ++i) expected[i] = std::bit_cast<std::uint64_t>(freshRawVE(s->valveTrain, kSpeeds[i]));
            // The reference is the high cam's own best over the sweep.
            ValveTrainSystem high = s->valveTrain;
            // Forces the high lobe at all sweep speeds, including those below the 5000 rpm switch.
            // This is a copy of the train, so the one the strategy points to keeps switching by
            // speed.
            high.externalSwitchControl = true;
            high.highCamEngaged = true;
            double best = 0.0;
            // The step and both ends have to match the strategy's own sweep. 1000 + 28 x 250
            // reaches 8000 exactly in floating point, so the upper end is included.
            for (double rpm = 1000.0; rpm <= 8000.0; rpm += 250.0) best = std::max(best, freshRawVE(high, rpm));
            expected[5] = std::bit_cast<std::uint64_t>(best);
        }
        // The reference is read before the single-speed queries, and those must then be unaffected
        // by it.
        EXPECT_EQ(s->strategy->rawReferenceVE(), fromBits(expected[5]));
        // Forwards, backwards and repeated, so no reused state leaks between queries.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(s->strategy->computeRawVE(kSpeeds[i]), fromBits(expected[i]));
        // The first query repeats 7500 rpm directly after the forward pass. For the Switching
        // variant the way down also crosses the switch speed from above, so the base lobe has to
        // come back.
        for (int i = 4; i >= 0; --i) EXPECT_EQ(s->strategy->computeRawVE(kSpeeds[i]), fromBits(expected[i]));
        // A copy answers the same, and so does the original after the copy is used.
        const VVTAwareVEStrategy copy(*s->strategy);
        // The two objects are queried at different speeds, so state shared between them would show
        // up as a wrong value in the original.
        EXPECT_EQ(copy.computeRawVE(kSpeeds[3]), fromBits(expected[3]));
        EXPECT_EQ(s->strategy->computeRawVE(kSpeeds[1]), fromBits(expected[1]));
    }
}

TEST(VEStrategyIdentityTest, SwitchingCommandChangesTheCamBetweenEqualSpeeds) {
    // Same speed, other lobe: the reused model must follow the valve train.
    const auto s = makeSetup(Variant::Switching);
    // The train is changed behind the strategy's back, through the pointer it holds; no setter
    // tells it that the cam is now another one.
    s->valveTrain.externalSwitchControl = true;
    s->valveTrain.highCamEngaged = false;
    // Row 0 applies because the base lobe on the standard intake is the fixed-cam case, and column
    // 3 is 6123.25 rpm.
    EXPECT_EQ(s->strategy->computeRawVE(6123.25), fromBits(kRecordedRawVE[0][3]));
    s->valveTrain.highCamEngaged = true;
    // freshRawVE reads the same flag from the train, so the expected value follows the high lobe.
    EXPECT_EQ(s->strategy->computeRawVE(6123.25), freshRawVE(s->valveTrain, 6123.25));
    // Returning to the base lobe at an unchanged speed catches a model that is kept on the
    // strength of the speed alone.
    s->valveTrain.highCamEngaged = false;
    EXPECT_EQ(s->strategy->computeRawVE(6123.25), fromBits(kRecordedRawVE[0][3]));
}

// VE, inducted mass, peak valve flow, mean port pressure, plenum minimum and
// maximum, pressure and temperature at inlet closing, fresh fraction.
void expectResult(const IntakeSimulationResult& r, const std::uint64_t (&expected)[9]) {
    // The order of these checks is the order of the recorded numbers. A list shorter than nine
    // would still compile, with the rest filled by zeros, so a new field needs its value in each
    // caller's list.
    EXPECT_EQ(r.volumetricEfficiency, fromBits(expected[0]));
    EXPECT_EQ(r.inductedMass_kg, fromBits(expected[1]));
    EXPECT_EQ(r.peakValveMassFlow_kgps, fromBits(expected[2]));
    EXPECT_EQ(r.meanPortPressure_Pa, fromBits(expected[3]));
    // The static solution leaves both plenum limits at zero, and its recorded lists hold zeros in
    // these two places.
    EXPECT_EQ(r.minPlenumPressure_Pa, fromBits(expected[4]));
    EXPECT_EQ(r.maxPlenumPressure_Pa, fromBits(expected[5]));
    EXPECT_EQ(r.pressureAtIVC_Pa, fromBits(expected[6]));
    EXPECT_EQ(r.temperatureAtIVC_K, fromBits(expected[7]));
    EXPECT_EQ(r.freshFraction, fromBits(expected[8]));
}

TEST(VEStrategyIdentityTest, IntakeSolutionsMatchTheRecordedValuesBitForBit) {
    const CamProfile cam = CamProfile::fromParameters(240.0, 0.011, 0.00127, 110.0, 40.0);
    const IntakeSystem plain(fourCylinderIntake(), cam);
    expectResult(plain.simulateDynamic(6000.0),
                 {0x3fe1cf81f071405full, 0x3f35929f15605d26ull, 0x3fbcf0a9da72a382ull, 0x40f01b364f7f1975ull,
                  0x40efab058cffdd71ull, 0x40f04f29919682eaull, 0x40f54f8f8dd71a61ull, 0x4076d947bb376b10ull,
                  0x3fee48f702c0f253ull});
    // Run on the object that has just solved the dynamic case, so whatever that run left behind
    // must not change the static answer.
    expectResult(plain.simulateStatic(3000.0),
                 {0x3fe192cafd66fa4eull, 0x3f354914f74ec62aull, 0x3fae98e611cae98bull, 0x40f0145400000000ull,
                  0x0000000000000000ull, 0x0000000000000000ull, 0x40f485541c978eb2ull, 0x40768b56616cd70dull,
                  0x3fee6a9c941f66aaull});
    IntakeSystemConfig c = fourCylinderIntake();
    // A step count and a cylinder count away from the standard intake, so tables sized or spaced
    // for the standard case would give other numbers.
    c.crankPointsPerCycle = 500;
    c.numCylinders = 8;
    IntakeSystem odd(c, cam);
    // A null model selects the built-in fallback curve rather than a failure.
    odd.setCdModel(nullptr);
    // Copies carry the tables of the original.
    const IntakeSystem copy(odd);
    // The original is solved first and the copy second, against the same recorded values.
    for (const IntakeSystem* system : std::vector<const IntakeSystem*>{&odd, &copy}) {
        expectResult(system->simulateDynamic(5200.0),
                     {0x3fe1680a0dbb3201ull, 0x3f35154c1bf4f629ull, 0x3fb8f7d4a6c12bb4ull, 0x40efd20e05d5acbbull,
                      0x40ee46dd38541d51ull, 0x40f12d27dd7bf05bull, 0x40f52b3dbf96f4f9ull, 0x4076c0b2c98a4e78ull,
                      0x3fee5a261f4c9203ull});
        expectResult(system->simulateStatic(2100.0),
                     {0x3fe1284506855d5full, 0x3f34c80eb680e5caull, 0x3fbaa0376be21ee5ull, 0x40f0145400000000ull,
                      0x0000000000000000ull, 0x0000000000000000ull, 0x40f418f13f620aa9ull, 0x40769b3e20a2e7e6ull,
                      0x3fee67c8b9efab9cull});
    }
}

// A continuously phased cam moves with every speed: the kept system takes each
// new cam and must answer as a system built afresh for it.
TEST(VEStrategyIdentityTest, PhasedCamMatchesAFreshSystemAtEverySpeed) {
    // The strategy keeps a pointer to this train, so the train is declared first and outlives it.
    const ValveTrainSystem v = dualPhasedCams();
    const IntakeSystemConfig c = fourCylinderIntake();
    const VVTAwareVEStrategy strategy(&v, c, 112.0, 110.0, 0.88, 5500.0, 0.6, 3500.0, 1000.0, 8000.0,
                                      HeadType::performance_4v);
    // The 110.0 is the centreline handed to the strategy above; the two have to stay equal. Unlike
    // freshRawVE, this helper does not look at which lobe is active, since phased cams run the
    // base pair.
    auto fresh = [&](double rpm) {
        const EffectiveCamProfile e = v.getEffectiveCamProfile(rpm, 1.0);
        IntakeSystem system(c, CamProfile::fromParameters(e.intakeDuration_deg, e.intakeLift_mm / 1000.0, 0.00127,
                                                          110.0 - e.intakePhase_deg, 40.0));
        system.setCdModel(createCdModelForHeadType(HeadType::performance_4v));
        return system.simulateDynamic(rpm).volumetricEfficiency;
    };
    std::vector<double> speeds;
    // 14 speeds upwards, 1000 to 6681 rpm, then 10 downwards, 6900 to 1401. The unequal steps keep
    // the two passes from meeting the same speeds, and the cam is moved in both directions.
    for (double rpm = 1000.0; rpm <= 7000.0; rpm += 437.0) speeds.push_back(rpm);
    for (double rpm = 6900.0; rpm >= 1100.0; rpm -= 611.0) speeds.push_back(rpm);
    double previousCentre = 0.0;
    int moves = 0;
    for (double rpm : speeds) {
        EXPECT_EQ(strategy.computeRawVE(rpm), fresh(rpm)) << rpm;
        // This is the phase, not the centre itself. The lobe centre is 110 minus it, so one
        // changes exactly when the other does.
        const double centre = v.getEffectiveCamProfile(rpm, 1.0).intakePhase_deg;
        if (centre != previousCentre) ++moves;
        previousCentre = centre;
    }
    // Without this check a train that stood still would let the comparison pass without testing a
    // cam change.
    EXPECT_GT(moves, 10);  // the cam really moved between queries
}

TEST(VEStrategyIdentityTest, NewCamOnAKeptSystemMatchesAFreshSystem) {
    const IntakeSystemConfig c = fourCylinderIntake();
    const CamProfile near = CamProfile::fromParameters(250.0, 0.0105, 0.00127, 100.0, 40.0);
    // The same lobe thousands of degrees away: the kept volumes cannot serve it.
    std::vector<double> farAngles = near.angles();
    // 36000 degrees is 100 whole crank turns, so the piston stands where it did for the unshifted
    // lobe while the angles leave the range covered before. A constant shift also keeps the angles
    // in ascending order.
    for (double& a : farAngles) a += 36000.0;
    const CamProfile far(farAngles, near.lifts());
    // Starts on a third cam, so the first pass of the loop already replaces one.
    IntakeSystem kept(c, CamProfile::fromParameters(230.0, 0.011, 0.00127, 118.0, 40.0));
    kept.setCdModel(std::make_unique<EmpiricalCdModel>(0.58));
    // The second visit to near checks the way back from the far range, where leftovers of far
    // would show.
    for (const CamProfile* cam : std::vector<const CamProfile*>{&near, &far, &near}) {
        kept.setCamProfile(*cam);
        IntakeSystem built(c, *cam);
        // The kept system got this model once, before the loop, so equality also shows that
        // setCamProfile leaves the Cd model in place.
        built.setCdModel(std::make_unique<EmpiricalCdModel>(0.58));
        for (double rpm : {1500.0, 6500.0}) {
            // Both solvers are compared at each speed, since a quantity left over from the
            // previous cam might affect just one of them.
            EXPECT_EQ(kept.simulateDynamic(rpm).volumetricEfficiency, built.simulateDynamic(rpm).volumetricEfficiency);
            EXPECT_EQ(kept.simulateStatic(rpm).pressureAtIVC_Pa, built.simulateStatic(rpm).pressureAtIVC_Pa);
        }
    }
}

}  // namespace
