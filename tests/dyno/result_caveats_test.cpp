#include "dyno/result_caveats.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace velmok::dyno;

namespace {

// Held at 1000-1500 and 2500-2800 rpm, not at 1600-2400 and 2900-3000 rpm: a
// static calculation's grid over a condition that stops and starts again.
bool holds(double rpm) { return (rpm >= 1000 && rpm <= 1500) || (rpm >= 2500 && rpm <= 2800); }

std::vector<double> grid() {
    std::vector<double> speeds;
    for (double rpm = 1000; rpm <= 3000; rpm += 100) speeds.push_back(rpm);
    return speeds;
}

}  // namespace

// Every warning that names speeds names each stretch where its condition held,
// not one span from the first such speed to the last.
TEST(ResultCaveats, EveryWarningWithASpeedSpanNamesEachStretch) {
    velmok::forced_induction::Turbocharger tc;
    tc.wastegateSpring_Pa = 100000.0;
    tc.maxSpeed_rpm = 190000.0;
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> warning;
        std::string expected;
    };
    const std::string both = "from 1000 to 1500 rpm and from 2500 to 2800 rpm";
    auto turbo = [&](int which) {
        TurboLimitSpans spans;
        for (double rpm : grid()) {
            const bool h = holds(rpm);
            // aim, boost, shaft speed, gate position
            TurboReading r{100000.0, h && which == 2 ? 103000.0 : 100000.0,
                           h && which == 1 ? 190000.0 : 150000.0, h && which == 2 ? 1.0 : 0.5};
            spans.note(rpm, r, which == 0 && h ? 60000.0 : 120000.0, tc);
        }
        return turboLimitCaveats(spans).at(0);
    };
    const std::vector<Case> cases = {
        {"knock at the retard limit",
         [] {
             KnockAtRetardLimitSpan s;
             for (double rpm : grid()) holds(rpm) ? s.note(rpm, 15.0, 0.3) : s.miss(rpm);
             return knockAtRetardLimitWarning(s);
         },
         "Knock at the spark retard limit " + both + ": the knock model still predicts knock"},
        {"spark retarded",
         [] {
             KnockRetardSpan s;
             for (double rpm : grid()) s.note(rpm, holds(rpm) ? 5.0 : 0.0);
             return knockRetardCaveat(s);
         },
         "Spark retarded for knock " + both + ", up to 5.0\xC2\xB0 at 1000 rpm"},
        {"spring", [&] { return turbo(0); }, "ECU boost target below the wastegate spring " + both + ", down to 60.0"},
        {"speed limit", [&] { return turbo(1); }, "Turbocharger held at its speed limit of 190000 rpm " + both},
        {"boost creep", [&] { return turbo(2); }, "Boost above its target with the wastegate fully open " + both},
        {"overboost cut",
         [] {
             OverboostSpan s;
             for (double rpm : grid()) s.record(rpm, holds(rpm), holds(rpm) ? 141.0 : 100.0, 140.0, 120.0, 150000.0,
                                                nullptr, nullptr);
             return overboostCutWarning(s);
         },
         "Overboost cut " + both + ": boost reached 141.0 kPa against the ECU's cut at 140.0 kPa (resuming below "
                                   "120.0 kPa), so the fuel was cut there; the ECU's boost target asks for up to "
                                   "150.0 kPa, above the cut"},
        {"points without torque",
         [] {
             std::vector<DynoDataPoint> points;
             for (double rpm : grid()) points.push_back({.rpm = rpm, .torque_Nm = holds(rpm) ? 0.0 : 100.0});
             return pointsWithoutTorqueWarning(points);
         },
         "No positive torque at 10 of 21 points, between 1000 and 1500 rpm and between 2500 and 2800 rpm: "},
        {"spark base past best torque",
         [] {
             RpmSpan s;
             for (double rpm : grid()) holds(rpm) ? s.note(rpm, rpm / 1000.0) : s.miss(rpm);
             return sparkPastBestTorqueWarning(s);
         },
         "Spark base past best torque " + both + ": the knock retard raised torque by up to 2.8 %; a lower base "
                                                 "timing would give more"},
        {"points whose charge did not burn",
         [] {
             std::vector<DynoDataPoint> points;
             RpmSpan unburned;
             for (double rpm : grid()) {
                 points.push_back({.rpm = rpm, .torque_Nm = holds(rpm) ? 0.0 : 100.0});
                 holds(rpm) ? unburned.note(rpm, 0.9) : unburned.miss(rpm);
             }
             return pointsWithoutTorqueWarning(points, unburned);
         },
         "No positive torque at 10 of 21 points, between 1000 and 1500 rpm and between 2500 and 2800 rpm: the "
         "charge did not burn (combustion never started"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> w = c.warning();
        ASSERT_TRUE(w) << c.name;
        EXPECT_EQ(w->rfind(c.expected, 0), 0u) << c.name << ": " << *w;
    }
}

// How speeds become stretches: a condition that flickers within one static
// step (a controlled speed dithering about its edge) is one stretch; a gap of
// more than a step with a speed where it did not hold parts two; a gap without
// such a speed does not.
TEST(ResultCaveats, SpeedSpansJoinFlickerAndPartRealGaps) {
    struct Case {
        std::vector<double> held, notHeld;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, {1000}, ""},
        {{6000, 6000.2}, {5990}, "at 6000 rpm"},
        {{1000, 1006, 1003.5}, {1003, 1004}, "from 1000 to 1006 rpm"},
        {{1000, 1100, 1300}, {1200}, "from 1000 to 1100 rpm and at 1300 rpm"},
        {{1000, 1500}, {}, "from 1000 to 1500 rpm"},
        {{3000, 1000, 2000}, {1500, 2500}, "at 1000 rpm, at 2000 rpm and at 3000 rpm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speedSpansText(speedSpans(c.held, c.notHeld)), c.text);
    }
}

// Points without torque of two causes: each stretch is blamed on its own. Points that did
// burn keep the fuel-cut and losses text, and only the unburned stretch is named as such.
TEST(ResultCaveats, PointsWithoutTorqueNameTheChargeThatDidNotBurnApart) {
    std::vector<DynoDataPoint> points;
    RpmSpan unburned;
    for (double rpm : grid()) {
        points.push_back({.rpm = rpm, .torque_Nm = holds(rpm) ? 0.0 : 100.0});
        rpm >= 2500 ? unburned.note(rpm, 1.0) : unburned.miss(rpm);
    }
    const auto mixed = pointsWithoutTorqueWarning(points, unburned);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed,
              "No positive torque at 10 of 21 points, between 1000 and 1500 rpm and between 2500 and 2800 rpm: a "
              "fuel cut (rev limiter, overboost) or losses at least as large as the engine's output; between 2500 "
              "and 2800 rpm the charge did not burn (combustion never started, or released less than half the "
              "fuel's heat)");
    // A charge that did not burn where the engine still made torque names nothing.
    RpmSpan elsewhere;
    for (double rpm : grid()) holds(rpm) ? elsewhere.miss(rpm) : elsewhere.note(rpm, 1.0);
    const auto cut = pointsWithoutTorqueWarning(points, elsewhere);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->find("did not burn"), std::string::npos) << *cut;
}

namespace {

std::vector<std::string> warningsOf(const char* example, const nlohmann::json& edits) {
    std::ifstream in(std::filesystem::path(VELMOK_SOURCE_DIR) / "data/examples" / example);
    nlohmann::json doc = nlohmann::json::parse(in);
    doc.merge_patch(edits);
    return definitionWarnings(velmok::core::engine::EngineConfig(velmok::utils::config::Config(doc)));
}

}  // namespace

// Settings the loader takes but no run can use as meant are named in the
// results; the shipped examples carry none.
TEST(ResultCaveats, SwitchPointsAndBlowerSpeedsOutsideTheEngineAreWarned) {
    struct Case {
        const char* example;
        const char* edits;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"honda_k20a.json", R"({})", {}},
        {"supercharged_inline4.json", R"({})", {}},
        {"honda_k20a.json", R"({"ecu": {"cam": {"vtec": {"engage_rpm": 12000, "disengage_rpm": 11000}}}})",
         {"ecu.cam.vtec.engage_rpm 12000 rpm lies above the redline, 8400 rpm: the high cam never engages",
          "ecu.cam.vtec.disengage_rpm 11000 rpm lies above the redline, 8400 rpm: the high cam releases at every "
          "speed of a run"}},
        {"honda_k20a.json", R"({"ecu": {"cam": {"vtec": {"engage_rpm": 5800, "disengage_rpm": 600}}}})",
         {"ecu.cam.vtec.disengage_rpm 600 rpm lies below the idle speed, 750 rpm: once engaged the high cam never "
          "releases"}},
        // 40 x 6800 rpm; 1000 cm3 x 40 x 0.9 over half of 87 x 87 x 99 mm x 4 (2354 cm3).
        {"supercharged_inline4.json", R"({"forced_induction": {"supercharger": {"drive_ratio": 40}}})",
         {"forced_induction.supercharger.drive_ratio 40 turns the blower at 272000 rpm at the redline, beyond the "
          "20000 rpm such blowers survive",
          "forced_induction.supercharger: the blower would raise the pressure 30.6 times at the redline; the model "
          "holds its pressure ratio at 3"}},
        // Cells beyond what a run holds the ECU's outputs to, by the speeds of their rows.
        {"honda_k20a.json",
         R"({"ecu": {"fuel": {"lambda_map": {"rpm_axis": [1000, 2000, 3000, 4000], "map_axis_kPa": [30, 100],
             "values": [[0.5, 1], [0.6, 1], [1, 1], [1, 1.5]]}},
             "ignition": {"timing_map": {"rpm_axis": [1000, 8000], "map_axis_kPa": [30, 100],
             "values": [[20, 20], [20, 75]]}}}})",
         {"ecu.fuel.lambda_map asks for lambda 0.50 to 1.50 from 1000 to 2000 rpm and at 4000 rpm; a run holds "
          "lambda within 0.7 to 1.3 there",
          "ecu.ignition.timing_map asks for spark advance 75.00 at 8000 rpm; a run holds spark advance "
          "within -10 to 60 there"}},
        {"supercharged_inline4.json", R"({"forced_induction": {"supercharger": {"adiabatic_efficiency": 0.05}}})",
         {"forced_induction.supercharger: an efficiency of 0.05 lies below the 0.1 the blower model holds it at"}},
        {"supercharged_inline4.json", R"({"forced_induction": {"supercharger": {"drive_ratio": 0.25}}})",
         {"forced_induction.supercharger.drive_ratio 0.25 turns the blower at 1700 rpm at the redline, below the "
          "2000 rpm where such blowers give boost"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(warningsOf(c.example, nlohmann::json::parse(c.edits)), c.expected) << c.example << " " << c.edits;
    }
}
