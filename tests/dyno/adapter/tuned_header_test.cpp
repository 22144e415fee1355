// A tuned header against the same pipes untuned: it pays the same losses, so
// switching it on never costs power, and the run says where it tunes.
#include "core/engine/config/engine_config.hpp"
#include "core/engine/cycle/otto_cycle.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;
using velmok::testing::dataFile;

// The two vectors run parallel to the speeds passed to headerRun: entry i of each belongs to
// speeds[i].
struct HeaderRun {
    std::vector<double> torque;
    std::vector<double> pumping_Pa;
    std::vector<std::string> caveats;
};

// Builds one engine for the whole run and queries it at full throttle in the order of `speeds`, so
// a tuned and an untuned run are comparable only when given the same list.
HeaderRun headerRun(const char* file, bool tuned, const std::vector<double>& speeds) {
    const auto path = dataFile(file);
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
    e.createNestedKey("exhaust.use_exhaust_tuning", tuned);
    DynoEngineAdapter adapter(e, true, path.parent_path());
    HeaderRun run;
    for (const double rpm : speeds) {
        run.torque.push_back(adapter.getTorqueAtRPM(rpm, 1.0));
        // Read straight after the torque query, at the same speed and on the same cycle model.
        run.pumping_Pa.push_back(adapter.cycleModel()->pumpingLossCallback(rpm, adapter.cycleModel()->ambientState()));
    }
    // Taken after the loop, so that the speeds already queried can contribute their notes.
    run.caveats = adapter.getResultCaveats();
    return run;
}

// Peak of torque times rpm, left without the 2 pi / 60 factor because only the ratio of two peaks
// is used. The run must hold at least as many torques as there are speeds.
double headerPeakPower(const HeaderRun& run, const std::vector<double>& speeds) {
    double best = 0.0;
    for (std::size_t i = 0; i < speeds.size(); ++i) best = std::max(best, run.torque[i] * speeds[i]);
    return best;
}

TEST(TunedHeader, CostsNoPowerAgainstTheSamePipesUntuned) {
    const struct {
        const char* file;
        double redline;
    } engines[] = {{"examples/exhaust_tuned_inline4.json", 7200.0},
                   {"engines/ls3_stock.json", 6600.0},
                   {"examples/honda_k20a.json", 8400.0}};
    for (const auto& engine : engines) {
        std::vector<double> speeds;
        // The 400 rpm grid reaches a redline only if it fits: 6600 is sampled, while 7200 ends at
        // 7000 and 8400 at 8200.
        for (double rpm = 1000.0; rpm <= engine.redline; rpm += 400.0) speeds.push_back(rpm);
        const HeaderRun on = headerRun(engine.file, true, speeds);
        const HeaderRun off = headerRun(engine.file, false, speeds);
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            // A single speed may lose up to 2 %: 200 Nm untuned accepts 196 Nm tuned. The peak
            // below may lose only 0.1 %, and the two peaks may lie at different speeds.
            EXPECT_GE(on.torque[i], 0.98 * off.torque[i]) << engine.file << " at " << speeds[i];
            // The absolute value keeps the tolerance from going negative if the pumping figure
            // does.
            EXPECT_NEAR(on.pumping_Pa[i], off.pumping_Pa[i], 0.1 * std::abs(off.pumping_Pa[i])) << engine.file << " at "
                                                                                      << speeds[i];
        }
        EXPECT_GE(headerPeakPower(on, speeds), 0.999 * headerPeakPower(off, speeds)) << engine.file;
    }
}

// Four 860 mm primaries on one collector in gas of 850 K + 0.02 K per rpm:
// rpm = 30 sqrt(399 T) / (4 x 0.86) settles at 5391 rpm (T = 958 K).
TEST(TunedHeader, TheRunNamesTheQuarterWaveSpeed) {
    // Only 3000 rpm is run, so the 5391 rpm expected in the note cannot come from a sampled speed.
    const HeaderRun on = headerRun("examples/exhaust_tuned_inline4.json", true, {3000.0});
    const auto note = std::find_if(on.caveats.begin(), on.caveats.end(),
                                   [](const std::string& c) { return c.find("Tuned header") != std::string::npos; });
    // Must stop the test here, since the next check dereferences the iterator.
    ASSERT_NE(note, on.caveats.end());
    EXPECT_NE(note->find("about 5391 rpm"), std::string::npos) << *note;
    const HeaderRun off = headerRun("examples/exhaust_tuned_inline4.json", false, {3000.0});
    for (const auto& c : off.caveats) EXPECT_EQ(c.find("Tuned header"), std::string::npos) << c;
}

}  // namespace
