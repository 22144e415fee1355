// Model options the examples do not use answer smoothly over speed: the predictive flame's
// burn starts and ends inside a crank step, the enhanced wall heat's combustion term follows
// the burning share of a step, and the intake cam phaser's breathing passes its crossover
// continuously. The predictive flame's knock-limited torque agrees at the listed speeds,
// where it once flipped; its knock is not monotone in advance, so it can still step
// between other neighbouring speeds.
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/example_engine.hpp"
#include "fixtures/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using velmok::dyno::DynoEngineAdapter;

struct Variant {
    const char* file;  // relative to data/
    const char* keys;  // JSON object of dotted keys set on it
};

const Variant kK20Predictive{"examples/honda_k20a.json", R"({"combustion.model": "predictive"})"};

std::shared_ptr<DynoEngineAdapter> makeAdapter(const velmok::testing::ScratchFolder& scratch, const Variant& v,
                                               const json& extra = json::object()) {
    json keys = json::parse(v.keys);
    keys.update(extra);
    return velmok::testing::editedExampleAdapter(scratch, fs::path(VELMOK_SOURCE_DIR) / "data" / v.file, keys);
}

// Every 1-rpm step of each span stays within the bound.
void expectNoSteps(const velmok::testing::ScratchFolder& scratch, const Variant& v,
                   const std::vector<int>& around, double bound) {
    auto adapter = makeAdapter(scratch, v);
    for (const int centre : around) {
        double previous = adapter->getTorqueAtRPM(centre - 3, 1.0);
        for (int rpm = centre - 2; rpm <= centre + 3; ++rpm) {
            const double torque = adapter->getTorqueAtRPM(rpm, 1.0);
            EXPECT_LT(std::abs(torque / previous - 1.0), bound)
                << v.file << " " << v.keys << ": " << rpm - 1 << " -> " << rpm << " rpm: " << previous << " -> "
                << torque << " N·m";
            previous = torque;
        }
    }
}

const Variant kTumbleFlame{"examples/exhaust_tuned_inline4.json",
                           R"({"combustion.model": "auto", "combustion.tumble_ratio": 2.0})"};

// Single operating points, each from a fresh engine, either side of speeds where the knock
// check flipped between the base timing and the full retard. The tumble flame's 28 deg base
// ends its burn before top dead centre.
TEST(PredictiveKnock, FreshPointsOneRpmApartAgreeWhereTheKnockCheckOnceFlipped) {
    const velmok::testing::ScratchFolder scratch;
    const struct {
        Variant variant;
        std::vector<int> speeds;
    } cases[] = {{kK20Predictive, {1024, 1059, 1068, 1125, 1232, 1270, 3215}}, {kTumbleFlame, {1558, 1598, 1711}}};
    for (const auto& c : cases) {
        for (const int rpm : c.speeds) {
            const double below = makeAdapter(scratch, c.variant)->getSettledTorqueAtRPM(rpm, 1.0);
            const double above = makeAdapter(scratch, c.variant)->getSettledTorqueAtRPM(rpm + 1, 1.0);
            EXPECT_LT(std::abs(above / below - 1.0), 0.005)
                << c.variant.file << " " << rpm << " -> " << rpm + 1 << " rpm: " << below << " -> " << above << " N·m";
        }
    }
}

// At these two points, whatever base timing the search starts from, every clean timing it
// settles on lies below every timing it found knocking.
TEST(PredictiveKnock, KnockLimitAgreesAcrossBaseTimings) {
    const velmok::testing::ScratchFolder scratch;
    const struct {
        Variant variant;
        double rpm;
    } cases[] = {{kK20Predictive, 1024.0}, {kTumbleFlame, 1559.0}};
    for (const auto& c : cases) {
        double highestClean = -1e9;
        double lowestKnocking = 1e9;
        for (const double base : {28.0, 20.0, 13.0}) {
            auto adapter = makeAdapter(scratch, c.variant, {{"combustion.ignition_timing_btdc", base}});
            adapter->getTorqueAtRPM(c.rpm, 1.0);
            const double retard = adapter->knockRetardSpan().any ? adapter->knockRetardSpan().largest : 0.0;
            const bool knocking = adapter->knockAtRetardLimitSpan().any;
            const double timing = base - retard;
            if (knocking) {
                lowestKnocking = std::min(lowestKnocking, timing);
            } else {
                highestClean = std::max(highestClean, timing);
            }
            // Retarded because the next-advanced timing knocks.
            if (!knocking && retard > 0.0) lowestKnocking = std::min(lowestKnocking, timing + 15.0 / 512.0);
        }
        EXPECT_LT(highestClean, lowestKnocking) << c.variant.file << " at " << c.rpm << " rpm";
    }
}

// The flame burns up its entrained charge exactly over each step and ends inside the step,
// so no whole count of steps moves the torque as the speed changes.
TEST(PredictiveBurn, TorqueHasNoStepsOverSpeed) {
    const velmok::testing::ScratchFolder scratch;
    expectNoSteps(scratch, kTumbleFlame,
                  {1060, 1235, 1438, 1646, 1847, 2077}, 0.002);
    expectNoSteps(scratch, {"examples/honda_k20a.json", R"({"combustion.model": "predictive", "knock.enabled": false})"},
                  {1069, 1233}, 0.002);
    expectNoSteps(scratch, {"engines/ls3_stock.json", R"({"combustion.model": "predictive"})"}, {1091, 1093, 1483},
                  0.005);
}

// The enhanced wall heat's combustion term is on for the share of each step that burns,
// as the standard correlation's is, so it switches on and off with no whole steps. Fixed
// spark and no knock search, so only the burn and the wall heat move with the speed.
TEST(EnhancedHeatTransfer, CombustionTermHasNoStepsOverSpeed) {
    const velmok::testing::ScratchFolder scratch;
    expectNoSteps(scratch,
                  {"examples/knock_limited_regular_fuel.json",
                   R"({"combustion.model": "predictive", "combustion.tumble_ratio": 1.5, "heat_transfer.enhanced": true,
                       "knock.enabled": false, "combustion.ignition_timing_btdc": 15})"},
                  {1030, 1161, 1309, 1475}, 0.001);
    const std::string e85 = json{{"fuel.properties_file", VELMOK_SOURCE_DIR "/data/fuels/e85_blend.json"},
                                 {"combustion.model", "predictive"},
                                 {"combustion.tumble_ratio", 1.0},
                                 {"heat_transfer.enhanced", true},
                                 {"knock.enabled", false},
                                 {"combustion.ignition_timing_btdc", 20}}
                                .dump();
    expectNoSteps(scratch, {"examples/e85_fuel_file_inline4.json", e85.c_str()}, {1139}, 0.001);
}

// The phase passes the crossover continuously, and so does the phaser's breathing gain.
TEST(IntakeCamPhaser, TorqueHasNoStepAtTheCrossover) {
    const velmok::testing::ScratchFolder scratch;
    expectNoSteps(scratch, {"engines/ls3_stock.json", R"({"valvetrain.vvt_type": "VVTi"})"}, {4500}, 0.005);
    for (const char* keys :
         {R"({"valvetrain.vvt_type": "VVTi", "vvt.intake.max_advance_deg": 30, "vvt.intake.max_retard_deg": 10, "vvt.intake.crossover_rpm": 4000})",
          R"({"valvetrain.vvt_type": "VVTi", "vvt.intake.max_advance_deg": 30, "vvt.intake.max_retard_deg": 10, "vvt.intake.crossover_rpm": 3000})"}) {
        const auto crossover = json::parse(keys)["vvt.intake.crossover_rpm"].get<int>();
        expectNoSteps(scratch, {"examples/exhaust_tuned_inline4.json", keys}, {crossover}, 0.005);
    }
}

}  // namespace
