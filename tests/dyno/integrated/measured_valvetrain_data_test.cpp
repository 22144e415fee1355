/*
 * Runs the readers of measured valvetrain data on small JSON configurations and checks the arrays,
 * log lines and notes they give back. Input goes through one helper that puts a value under the
 * "valvetrain" key, and a reader then fills two parallel vectors handed in by the caller. A
 * refused lift profile, Cd table or flow side returns false, leaves both vectors empty, and writes
 * one line that must reach stderr and the notes with the same wording. Stderr capture has to start
 * before the reader is called and be collected before the log is searched.
 */
#include "dyno/measured_valvetrain_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using velmok::dyno::chooseCdModels;
using velmok::dyno::readCdTable;
using velmok::dyno::readHeadFlowData;
using velmok::dyno::readLiftProfile;
using velmok::dyno::SetupNotes;
using velmok::utils::config::Config;

Config valvetrain(const std::string& key, const json& value) {
    json root;
    root["valvetrain"][key] = value;
    return Config(root);
}

// Builds a triangular lobe from -100 to 100 degrees with zero lift at both ends. With n = 5 and
// peak 10 the angles are -100, -50, 0, 50, 100 and the lifts 0, 5, 10, 5, 0. Only an odd n samples
// angle 0 and so reaches the peak exactly, which the range cases below depend on; n must be at
// least 2, as the step divides by n - 1.
json liftPairs(int n, double peak) {
    json pairs = json::array();
    for (int i = 0; i < n; ++i) {
        const double angle = -100.0 + 200.0 * i / (n - 1);
        pairs.push_back({angle, peak * (1.0 - std::abs(angle) / 100.0)});
    }
    return pairs;
}

TEST(MeasuredLiftProfile, AcceptsPhysicalProfilesAndRefusesTheRestWithTheReason) {
    // JSON text has no spelling for NaN, so this value can only be tested by building the document
    // in memory; dump() prints it as null in a failure message.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        json profile;
        bool accepted;
        std::string reason;
    };
    // The limits themselves are accepted: angles of -180 and 180, peaks of 4 and 25 mm. Just
    // beyond them, -180.5 degrees and 3.99 mm are refused.
    const std::vector<Case> cases = {
        {liftPairs(5, 10.0), true, ""},
        {liftPairs(4, 10.0), false, "need >= 5 [angle, lift] pairs"},
        {json{{-20, 1}, {-10, 5, 1}, {0, 10}, {10, 5}, {20, 1}}, false,
         "entries must be [angle_deg, lift_mm] number pairs"},
        {json{{-180, 0}, {-10, 5}, {0, 10}, {10, 5}, {180, 0}}, true, ""},
        {json{{-180.5, 0}, {-10, 5}, {0, 10}, {10, 5}, {180, 0}}, false,
         "angles must be lobe-relative, within [-180, 180]"},
        {json{{-20, 1}, {-10, 5}, {-10, 10}, {10, 5}, {20, 1}}, false, "angles must be strictly ascending"},
        {json{{-20, 1}, {-10, -0.1}, {0, 10}, {10, 5}, {20, 1}}, false, "lifts must be non-negative"},
        {liftPairs(5, 25.0), true, ""},
        {liftPairs(5, 4.0), true, ""},
        {liftPairs(5, 3.99), false, "peak lift outside the physical 4-25 mm range"},
        {json{{-20, 1}, {-10, 5}, {0, nan}, {10, 5}, {20, 1}}, false, "entry 2 holds a number that is not finite"},
    };
    for (const Case& c : cases) {
        std::vector<double> angles, lifts;
        SetupNotes notes;
        testing::internal::CaptureStderr();
        const bool ok = readLiftProfile(valvetrain("intake_lift_profile", c.profile),
                                        "valvetrain.intake_lift_profile", angles, lifts, &notes);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.accepted) << c.profile.dump();
        if (c.accepted) {
            // An accepted profile keeps its number of points: unlike a Cd table, it gets no extra
            // point in front.
            EXPECT_EQ(angles.size(), c.profile.size());
            EXPECT_TRUE(notes.empty());
        } else {
            EXPECT_TRUE(angles.empty() && lifts.empty()) << c.profile.dump();
            const std::string line =
                "valvetrain.intake_lift_profile ignored (" + c.reason + "); falling back to synthesised lift";
            EXPECT_NE(log.find(line), std::string::npos) << log;
            // ASSERT leaves the test here if the count is wrong, so notes[0] is never read from an
            // empty list.
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0], line);
        }
    }
    // A missing key also returns false, and the notes argument may be left out.
    std::vector<double> angles, lifts;
    EXPECT_FALSE(readLiftProfile(Config(json::object()), "valvetrain.intake_lift_profile", angles, lifts));
}

TEST(MeasuredCdTable, SortsPadsAndSkipsForeignEntries) {
    std::vector<double> ld, cd;
    // The bare 7 is skipped without spoiling the table, the two entries come out sorted by L/D,
    // and a (0, 0) point is put in front.
    ASSERT_TRUE(readCdTable(valvetrain("intake_cd_table", json{{{"ld", 0.1}, {"cd", 0.3}}, {{"ld", 0.05}, {"cd", 0.2}}, 7}),
                            "valvetrain.intake_cd_table", ld, cd));
    EXPECT_EQ(ld, (std::vector<double>{0.0, 0.05, 0.1}));
    EXPECT_EQ(cd, (std::vector<double>{0.0, 0.2, 0.3}));

    ld.clear();
    cd.clear();
    ASSERT_TRUE(readCdTable(valvetrain("intake_cd_table", json{{{"ld", 0.02}, {"cd", 0.1}}, {{"ld", 0.2}, {"cd", 0.5}}}),
                            "valvetrain.intake_cd_table", ld, cd));
    // This table already starts at L/D 0.02 and gets no (0, 0) point, whereas the one above,
    // starting at 0.05, does.
    EXPECT_EQ(ld, (std::vector<double>{0.02, 0.2}));

    // One usable entry is no table, and says nothing.
    ld.clear();
    cd.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readCdTable(valvetrain("intake_cd_table", json{{{"ld", 0.1}, {"cd", 0.3}}}),
                             "valvetrain.intake_cd_table", ld, cd));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Data the discharge-coefficient model would refuse later is refused here,
// naming the key and the entry, so only this table falls back.
TEST(MeasuredCdTable, RefusesWhatTheModelWouldRejectNamingKeyAndEntry) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        json table;
        std::string reason;
    };
    // Entry numbers in the reasons count from 0 in the order given, not the sorted one: L/D 0.1,
    // 0.05, 0.1 reports entries 0 and 2, though sorting would put the equal pair at 1 and 2.
    const std::vector<Case> cases = {
        {json{{{"ld", 0.05}, {"cd", 0.2}}, {{"ld", 0.1}, {"cd", 1.4}}},
         "entry 1 has Cd 1.400000, above the 0.9 a valve's discharge coefficient reaches"},
        {json{{{"ld", 0.05}, {"cd", 0.2}}, {{"ld", 0.1}, {"cd", 0.95}}},
         "entry 1 has Cd 0.950000, above the 0.9 a valve's discharge coefficient reaches"},
        {json{{{"ld", 0.1}, {"cd", 0.3}}, {{"ld", 0.05}, {"cd", 0.2}}, {{"ld", 0.1}, {"cd", 0.35}}},
         "entries 0 and 2 repeat L/D 0.100000"},
        {json{{{"ld", -0.05}, {"cd", 0.2}}, {{"ld", 0.1}, {"cd", 0.3}}}, "entry 0 has a negative L/D -0.050000"},
        {json{{{"ld", 0.05}, {"cd", 0.2}}, {{"ld", inf}, {"cd", 0.3}}}, "entry 1 holds a number that is not finite"},
    };
    for (const Case& c : cases) {
        std::vector<double> ld, cd;
        SetupNotes notes;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readCdTable(valvetrain("exhaust_cd_table", c.table), "valvetrain.exhaust_cd_table", ld, cd, &notes));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ld.empty() && cd.empty());
        const std::string line =
            "valvetrain.exhaust_cd_table ignored (" + c.reason + "); falling back to the head-type Cd model";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // Comparing the whole list also proves that nothing else was noted.
        EXPECT_EQ(notes, SetupNotes{line});
    }
    // A text where a number belongs is a typing error: it stops, naming where.
    std::vector<double> ld, cd;
    try {
        readCdTable(valvetrain("intake_cd_table", json{{{"ld", 0.1}, {"cd", "0.3"}}, {{"ld", 0.2}, {"cd", 0.4}}}),
                    "valvetrain.intake_cd_table", ld, cd);
        // FAIL returns from the test rather than throwing, so the catch below does not swallow it.
        FAIL() << "expected a type error";
    } catch (const std::exception& e) {
        const std::string m = e.what();
        // The first text is the JSON library's own wording, the second the place the reader must
        // add to it.
        EXPECT_NE(m.find("type must be number, but is string"), std::string::npos) << m;
        EXPECT_NE(m.find("valvetrain.intake_cd_table entry 0"), std::string::npos) << m;
    }
}

// Flow-bench air speed at 28 inH2O: sqrt(2 x 28 x 249.089 Pa / 1.204 kg/m³) =
// 107.636 m/s. 200 cfm = 0.0943895 m³/s through the curtain of two 45 mm valves
// at 10 mm lift (2 x pi x 0.045 x 0.010 = 2.82743e-3 m²): Cd = 0.3102.
TEST(MeasuredHeadFlow, BenchFlowGivesTheHandCalculatedCd) {
    json flow;
    flow["intake"] = json{{0.5, 10}, {10.0, 200.0}, {5.0, 110.0}};
    std::vector<double> ld, cd;
    // No test pressure is given here, so the expected values also pin the default of 28 inH2O.
    ASSERT_TRUE(readHeadFlowData(valvetrain("head_flow", flow), "intake", 0.045, 2, ld, cd));
    ASSERT_EQ(ld.size(), 3u);  // (0, 0) in front, the 0.5 mm point skipped
    EXPECT_EQ(ld[0], 0.0);
    EXPECT_NEAR(ld[2], 0.2222222, 1e-6);
    EXPECT_NEAR(cd[2], 0.3102, 5e-5);
    // The 5 mm point, given last, sorts to index 1: 0.0519142 m³/s over 1.41372e-3 m² x 107.636
    // m/s gives Cd 0.3412. The tight tolerance ties the reader to these very conversion constants.
    EXPECT_NEAR(cd[1], 110.0 * 0.0004719474 / (M_PI * 0.045 * 0.005 * 2 * 107.63612257843987), 1e-12);

    // A lower test depression pushes less air through: the same flow means a higher Cd.
    flow["test_pressure_inH2O"] = 10.0;
    ld.clear();
    cd.clear();
    ASSERT_TRUE(readHeadFlowData(valvetrain("head_flow", flow), "intake", 0.045, 2, ld, cd));
    // Air speed goes with the root of the pressure, so Cd rises by sqrt(2.8) = 1.673 to about
    // 0.519. The tolerance is wider than above because the rounding of 0.3102 is scaled up too.
    EXPECT_NEAR(cd[2], 0.3102 * std::sqrt(28.0 / 10.0), 1e-4);
}

TEST(MeasuredHeadFlow, RefusesASideWithTheReason) {
    struct Case {
        json flow;
        std::string reason;
    };
    // Cd grows in proportion to flow at a fixed lift: 200 cfm at 10 mm gives 0.310151, so 600
    // gives 0.930453 and 800 gives 1.240604. These fall on either side of 1.05, where the reason
    // changes from an unreachable Cd to a mismatch of scale or area. A text in place of a number
    // is a refusal here, not an exception as in the Cd table.
    const std::vector<Case> cases = {
        {json{{"intake", {{5, 100}, {10, 200}}}, {"test_pressure_inH2O", 0}}, "test pressure outside (0, 100] inH2O"},
        {json{{"intake", {{5, 100}, {10, 200}}}, {"test_pressure_inH2O", 120}}, "test pressure outside (0, 100] inH2O"},
        {json{{"intake", {{5, 100}, {10, "200"}}}}, "entries must be [lift_mm, cfm] number pairs"},
        {json{{"intake", {{5, 100}}}}, "fewer than 2 usable points"},
        {json{{"intake", {{5, 100}, {10, 800}}}},
         "point at 10.000000 mm converts to Cd 1.240604 > 1.05 -- lift scale or reference area mismatch"},
        {json{{"intake", {{5, 100}, {10, 600}}}},
         "point at 10.000000 mm converts to Cd 0.930453, above the 0.9 a valve's discharge coefficient reaches"},
        {json{{"intake", {{5, 100}, {10, 200}, {5, 105}}}}, "entries 0 and 2 repeat the lift 5.000000 mm"},
    };
    for (const Case& c : cases) {
        std::vector<double> ld, cd;
        SetupNotes notes;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readHeadFlowData(valvetrain("head_flow", c.flow), "intake", 0.045, 2, ld, cd, &notes));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ld.empty() && cd.empty());
        // The caller passes only "intake", yet the line must name the full key; its ending also
        // differs from the Cd table's by having no "the".
        const std::string line =
            "valvetrain.head_flow.intake ignored (" + c.reason + "); falling back to head-type Cd model";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(notes, SetupNotes{line});
    }
}

}  // namespace
