#include "ui/panels/dashboard_limits.hpp"

#include <gtest/gtest.h>

#include "ui/panels/dashboard_panel.hpp"

namespace {

using velmok::ui::panels::DashboardPanel;
using velmok::ui::panels::EngineGaugeFacts;
using velmok::ui::panels::gaugeLimitsFor;

// The state a gauge shows for one value once an engine's limits are applied.
int stateAt(const EngineGaugeFacts& facts, int gauge, float value) {
    DashboardPanel panel;
    panel.applyLimits(gaugeLimitsFor(facts));
    panel.UpdateMetric(gauge, value);
    return panel.metrics[static_cast<std::size_t>(gauge)].state;
}

TEST(DashboardLimits, EachEngineIsJudgedByItsOwnRedlineRevLimiterAndSize) {
    EngineGaugeFacts k20a;  // 8400 rpm redline, limiter cutting at 8600, 2.0 L
    k20a.redlineRpm = 8400.0;
    k20a.revLimiterRpm = 8600.0;
    k20a.displacementLitres = 2.0;
    EngineGaugeFacts diesel;  // 4400 rpm redline, no limiter, 2.8 L
    diesel.redlineRpm = 4400.0;
    diesel.displacementLitres = 2.8;
    EngineGaugeFacts bigV8;  // a 6.2 L at 6600 rpm making 700 hp and 650 lb-ft
    bigV8.redlineRpm = 6600.0;
    bigV8.displacementLitres = 6.2;
    EngineGaugeFacts boosted = k20a;  // whose last run made far more than its size suggests
    boosted.previousPeakHp = 600.0;
    boosted.previousPeakLbFt = 450.0;
    struct Case {
        const char* what;
        const EngineGaugeFacts& facts;
        int gauge;
        float value;
        int state;
    };
    const Case cases[] = {
        {"K20A well below its redline", k20a, 0, 7900.0f, 0},
        {"K20A at its redline: caution", k20a, 0, 8400.0f, 1},
        {"K20A just short of the cut", k20a, 0, 8599.0f, 1},
        {"K20A at the limiter's cut", k20a, 0, 8600.0f, 2},
        {"diesel near its redline: caution", diesel, 0, 4200.0f, 1},
        {"diesel at its redline", diesel, 0, 4400.0f, 1},
        {"diesel past its redline, no limiter", diesel, 0, 4401.0f, 2},
        {"K20A's 220 hp", k20a, 1, 220.0f, 0},
        {"700 hp from 6.2 L", bigV8, 1, 700.0f, 0},
        {"650 lb-ft from 6.2 L", bigV8, 2, 650.0f, 0},
        // 2.0 L at 30 bar: 477 N m = 352 lb-ft, so 450 lb-ft is off its scale...
        {"450 lb-ft from 2.0 L", k20a, 2, 450.0f, 2},
        // ...until a run of the engine made 450: the scale takes 1.25 times that.
        {"450 lb-ft after a 450 lb-ft run", boosted, 2, 450.0f, 0},
        {"600 hp after a 600 hp run", boosted, 1, 600.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(stateAt(c.facts, c.gauge, c.value), c.state) << c.what;

    // The scales hold the limits with room to spare, rounded to readable figures.
    const auto limits = gaugeLimitsFor(k20a);
    EXPECT_FLOAT_EQ(limits[0].maxValue, 9500.0f);  // 1.1 x 8600, up to 500
    EXPECT_FLOAT_EQ(limits[2].maxValue, 360.0f);   // 352.2 lb-ft, up to 10
    EXPECT_FLOAT_EQ(limits[1].maxValue, 570.0f);   // 477.5 N m x 879.6 rad/s = 563.2 hp, up to 10
}

// An engine that states no redline or size keeps the dashboard's own figures.
TEST(DashboardLimits, AnEngineWithoutFiguresKeepsTheDefaultScales) {
    const auto limits = gaugeLimitsFor(EngineGaugeFacts{});
    EXPECT_FLOAT_EQ(limits[0].maxValue, 8000.0f);
    EXPECT_FLOAT_EQ(limits[0].critical, 7500.0f);
    EXPECT_FLOAT_EQ(limits[1].critical, 600.0f);
    EXPECT_FLOAT_EQ(limits[2].critical, 700.0f);
}

}  // namespace
