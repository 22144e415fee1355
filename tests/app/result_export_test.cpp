/*
 * Checks how dyno results are turned into text, as a CSV of one run, a JSON document and a CSV
 * that sets several runs side by side, and how that text is put on disk. Small synthetic runs with
 * known torque and speed go through the writers into memory, and the tests compare the lines, or
 * parse the JSON back. Expected power and torque cells are worked out from the same
 * constant-torque formula that builds the runs. The final test writes real files in a scratch
 * folder and uses the in-memory CSV as its reference.
 */
#include "app/result_export.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "fixtures/scratch_folder.hpp"

namespace fs = std::filesystem;
using velmok::app::ExportRun;
using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;

namespace {

// Speeds are taken in the order given and may fall, which the surge case relies on. With the
// default torque, 1000 rpm is 104.72 rad/s and gives about 20944 W, or 28.1 HP.
DynoResults resultsAt(std::initializer_list<double> rpms, double torque = 200.0) {
    DynoResults r;
    double t = 0.0;
    for (double rpm : rpms) {
        DynoDataPoint p;
        p.time_s = t;
        p.rpm = rpm;
        p.omega_rad_s = rpm * M_PI / 30.0;
        p.torque_Nm = torque;
        p.power_W = torque * p.omega_rad_s;
        p.correctedTorque_Nm = torque * 1.02;
        p.correctedPower_W = p.power_W * 1.02;
        r.dataPoints.push_back(p);
        t += 0.25;
    }
    // Peaks are worked out once, from the points as built. A test that edits a point afterwards
    // keeps the old peaks unless it calls this again.
    r.calculatePeakMetrics();
    return r;
}

// A final newline adds no empty entry, because getline stops at the end of the text, so sizes
// count real lines. A blank line in the middle would still count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

std::string csvOf(const DynoResults& r) {
    std::ostringstream out;
    velmok::app::writeResultsCsv(out, r);
    return out.str();
}

std::string jsonOf(const DynoResults& r) {
    std::ostringstream out;
    velmok::app::writeResultsJson(out, r);
    return out.str();
}

std::string allRunsOf(const std::vector<ExportRun>& runs) {
    std::ostringstream out;
    velmok::app::writeAllRunsCsv(out, runs);
    return out.str();
}

}  // namespace

TEST(ResultsCsv, HeaderRowsAndWarnings) {
    DynoResults r = resultsAt({1000, 2000});
    auto plain = lines(csvOf(r));
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0],
              "Time(s),RPM,Omega(rad/s),Alpha(rad/s\xC2\xB2),Torque(N\xC2\xB7m),Power(W),"
              "CorrectedTorque(N\xC2\xB7m),CorrectedPower(W)");
    // The first 21 characters are the time and speed cells with six decimals: 9 for "0.250000,"
    // and 12 for "2000.000000,". The second sample sits at 0.25 s because resultsAt steps time by
    // that much.
    EXPECT_EQ(plain[2].substr(0, 21), "0.250000,2000.000000,");

    r.warnings = {"first", "second, with comma"};
    auto warned = lines(csvOf(r));
    // Three lines as before, then the heading and one line per warning. Without warnings the
    // heading is absent too, as the size of 3 above shows.
    ASSERT_EQ(warned.size(), 6u);
    EXPECT_EQ(warned[3], "# Warnings:");
    EXPECT_EQ(warned[4], "# first");
    EXPECT_EQ(warned[5], "# second, with comma");
}

TEST(ResultsJson, ReadsBackWithTheValuesWritten) {
    DynoResults r = resultsAt({1000, 1500, 2000});
    r.ambientTemperature_K = 298.15;
    r.ambientPressure_Pa = 101325.0;
    r.metadata.testName = "Quote \" and\nnewline\x01";
    // Warnings quote the file: control characters of every kind must stay
    // inside their strings, escaped, and come back as they were.
    r.warnings = {"say \"hi\"\\", "vvt_type \"A\x1b[2J\nB\"", "C1 \xc2\x9b" "2J, DEL \x7f, RLO \xe2\x80\xae."};
    const std::string text = jsonOf(r);
    // The export changes units: 101325 Pa is written as 101.325 kPa and 298.15 K as 25 °C.
    EXPECT_NE(text.find("\"pressure_kPa\": 101.325000,"), std::string::npos);
    EXPECT_NE(text.find("\"temperature_C\": 25.000000,"), std::string::npos);
    EXPECT_NE(text.find("A\\u001b[2J\\nB"), std::string::npos) << text;
    // The raw text has to be searched as well as parsed. A JSON parser accepts an unescaped DEL,
    // C1 control or direction override and returns the same string, so the comparison after
    // parsing would not notice one.
    for (const char* raw : {"\x1b", "\x7f", "\xc2\x9b", "\xe2\x80\xae"}) {
        EXPECT_EQ(text.find(raw), std::string::npos)
            << "raw in the file: " << static_cast<int>(static_cast<unsigned char>(raw[0]));
    }

    const auto doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["metadata"]["testName"], r.metadata.testName);
    EXPECT_EQ(doc["warnings"].get<std::vector<std::string>>(), r.warnings);
    ASSERT_EQ(doc["dataPoints"].size(), 3u);
    // Six decimals round a value by at most 0.0000005, which the tolerance of 0.000001 covers.
    EXPECT_NEAR(doc["dataPoints"][2]["power_W"].get<double>(), r.dataPoints[2].power_W, 1e-6);
    EXPECT_NEAR(doc["peakMetrics"]["peakTorque_Nm"].get<double>(), 200.0, 1e-9);
}

TEST(ResultsJson, EmptyWarningsOnOneLine) {
    auto l = lines(jsonOf(resultsAt({1000})));
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "  \"warnings\": []");
    EXPECT_EQ(l.back(), "}");
}

TEST(ResultsJson, NonFiniteValuesBecomeNullWithAWarning) {
    DynoResults r = resultsAt({1000, 2000});
    // Set after resultsAt has computed the peaks, so the peaks stay finite and these two fields
    // are the only bad values.
    r.dataPoints[1].torque_Nm = std::numeric_limits<double>::quiet_NaN();
    r.correctionFactor = std::numeric_limits<double>::infinity();
    const std::string text = jsonOf(r);
    // The search covers the whole document, so neither a key nor the warning's own wording may
    // contain "nan" or "inf".
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    const auto doc = nlohmann::json::parse(text);
    EXPECT_TRUE(doc["dataPoints"][1]["torque_Nm"].is_null());
    EXPECT_TRUE(doc["environmentalConditions"]["correctionFactor"].is_null());
    // Both bad fields share a single warning, which names each of them, the data point with its
    // index.
    ASSERT_EQ(doc["warnings"].size(), 1u);
    const std::string w = doc["warnings"][0];
    EXPECT_NE(w.find("dataPoints[1].torque_Nm"), std::string::npos);
    EXPECT_NE(w.find("correctionFactor"), std::string::npos);
}

TEST(AllRunsCsv, EachColumnIsItsRunInterpolatedWithinItsOwnBand) {
    struct Case {
        const char* name;
        std::vector<ExportRun> runs;
        std::vector<std::string> expected;
    };
    const double kHp = 745.69987, kLbFt = 1.3558179;
    // Constant torque: the power is linear in speed, so interpolated cells
    // equal the power at the row's own speed.
    auto hp = [&](double rpm, double torque = 200.0) {
        char b[32];
        // Yields the two neighbouring cells of one run, power then torque. At 1000 rpm and 200 Nm
        // that is "28.1,147.5".
        std::snprintf(b, sizeof b, "%.1f,%.1f", torque * rpm * M_PI / 30.0 / kHp, torque / kLbFt);
        return std::string(b);
    };
    // 4050 rpm lies 50 from its neighbours, too far to be thinned away, so its missing row shows
    // that the sample was dropped for falling below the 4100 before it.
    DynoResults surge = resultsAt({4000, 4100, 4050, 4200});
    surge.dataPoints[2].power_W = -20000.0;  // a falling sample at a cut
    surge.dataPoints[2].torque_Nm = -40.0;
    // A pull into a fuel cut: the sample after the cut still has the speed
    // the firing gained, with the cut's motoring torque; the last firing
    // sample makes less than the engine's losses and stays.
    DynoResults cut = resultsAt({4000, 4200, 4300, 4400});
    // Every sample gets fuel first, so that the zero on the next line marks exactly one as cut.
    // Speed rises throughout this run, so the falling-speed rule cannot be what removes 4200 rpm.
    for (auto& p : cut.dataPoints) p.fuelPerCycle_mg = 40.0;
    cut.dataPoints[1].fuelPerCycle_mg = 0.0;
    cut.dataPoints[1].torque_Nm = -40.0;
    cut.dataPoints[1].power_W = -40.0 * cut.dataPoints[1].omega_rad_s;
    cut.dataPoints[3].torque_Nm = -5.0;
    cut.dataPoints[3].power_W = -5.0 * cut.dataPoints[3].omega_rad_s;
    // Rows come from the speeds of all runs together, less those too close to the last one kept.
    // In the first case 1005, 1105 and 1205 are each 5 above a kept speed and vanish, and Run #1
    // at 1100 is interpolated between 1005 and 1105. In the second, 1009 is dropped but 1018
    // stays, being 18 from 1000; measured from 1009 it would be only 9 away.
    const std::vector<Case> cases = {
        {"a run starting later is blank below its first speed",
         {{"Current", resultsAt({1000, 1100, 1200})}, {"Run #1", resultsAt({1005, 1105, 1205})}},
         {"RPM,Current Power (HP),Current Torque (lb-ft),Run #1 Power (HP),Run #1 Torque (lb-ft)",
          "1000," + hp(1000) + ",,", "1100," + hp(1100) + "," + hp(1100), "1200," + hp(1200) + "," + hp(1200)}},
        {"rows thin against the last kept value",
         {{"A", resultsAt({1000, 1009, 1018})}},
         {"RPM,A Power (HP),A Torque (lb-ft)", "1000," + hp(1000), "1018," + hp(1018)}},
        {"a run past its last speed is blank, a coarse run linear between its points",
         {{"A", resultsAt({1000})}, {"B", resultsAt({1000, 1300})}, {"C", resultsAt({1000, 1100, 1200, 1300}, 250.0)}},
         {"RPM,A Power (HP),A Torque (lb-ft),B Power (HP),B Torque (lb-ft),C Power (HP),C Torque (lb-ft)",
          "1000," + hp(1000) + "," + hp(1000) + "," + hp(1000, 250.0),
          "1100,,," + hp(1100) + "," + hp(1100, 250.0), "1200,,," + hp(1200) + "," + hp(1200, 250.0),
          "1300,,," + hp(1300) + "," + hp(1300, 250.0)}},
        {"a surge's falling sample does not stand for its speed",
         {{"S", surge}},
         {"RPM,S Power (HP),S Torque (lb-ft)", "4000," + hp(4000), "4100," + hp(4100), "4200," + hp(4200)}},
        {"a sample under a fuel cut is left out, a firing one below zero kept",
         {{"F", cut}},
         {"RPM,F Power (HP),F Torque (lb-ft)", "4000," + hp(4000), "4300," + hp(4300), "4400," + hp(4400, -5.0)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines(allRunsOf(c.runs)), c.expected) << c.name;
    }
}

TEST(AllRunsCsv, NamesWithCommasAreQuotedSoColumnsStayInPlace) {
    const auto l = lines(allRunsOf({{"Run, tuned \"A\"", resultsAt({1000})}}));
    EXPECT_EQ(l[0], "RPM,\"Run, tuned \"\"A\"\" Power (HP)\",\"Run, tuned \"\"A\"\" Torque (lb-ft)\"");
    // Counted on the data row, where each comma separates cells: speed, power and torque need two.
    // The header also holds commas inside its quoted names.
    EXPECT_EQ(std::count(l[1].begin(), l[1].end(), ','), 2);
}

TEST(AllRunsCsv, HoldsCurrentAndTheNineMostRecentlyKeptRunsInKeptOrder) {
    DynoResults current = resultsAt({1000});
    // Sized up front and not changed afterwards, so the pointers stored in the kept list stay
    // valid.
    std::vector<DynoResults> archived(10, resultsAt({1000}));
    DynoResults empty;
    std::vector<velmok::app::KeptRun> kept;
    for (int i = 0; i < 10; ++i) {
        kept.emplace_back("Run #" + std::to_string(i + 3), &archived[static_cast<std::size_t>(i)]);
        // Three unusable entries go in the middle: a run without points, one without a name and a
        // null pointer. They must neither take one of the ten places nor appear among those left
        // out.
        if (i == 4) {
            kept.emplace_back("Empty", &empty);
            kept.emplace_back("", &archived[0]);
            kept.emplace_back("Missing", nullptr);
        }
    }

    const auto selection = velmok::app::collectExportRuns(&current, kept);
    std::vector<std::string> names;
    for (const auto& r : selection.runs) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Current", "Run #4", "Run #5", "Run #6", "Run #7", "Run #8", "Run #9",
                                               "Run #10", "Run #11", "Run #12"}));
    // Current takes one of ten places, so of Run #3 to Run #12 the oldest gives way and is
    // reported by name.
    EXPECT_EQ(selection.leftOut, std::vector<std::string>{"Run #3"});

    // Without a current run the ten kept runs all fit.
    const auto withoutCurrent = velmok::app::collectExportRuns(&empty, kept);
    EXPECT_EQ(withoutCurrent.runs.size(), 10u);
    EXPECT_TRUE(withoutCurrent.leftOut.empty());
    EXPECT_TRUE(velmok::app::collectExportRuns(&empty, {}).runs.empty());
}

TEST(ExportFile, WritesAtomicallyAndFailsWithoutLeavingAPartialFile) {
    const velmok::testing::ScratchFolder scratch("velmok_export");
    const fs::path dir = scratch.path();
    const fs::path target = dir / "run.csv";
    {
        // The temporary stream closes at the end of the statement, so the old text is on disk
        // before the export replaces it.
        std::ofstream(target) << "old content";
    }
    const DynoResults r = resultsAt({1000, 2000});
    auto ok = velmok::app::writeExportFile(target.string(), [&](std::ostream& o) { velmok::app::writeResultsCsv(o, r); });
    ASSERT_TRUE(ok.ok) << ok.error;
    std::ifstream in(target);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), csvOf(r));

    // A parent that is a regular file cannot hold the export, even for root.
    const fs::path blocker = dir / "not_a_folder";
    { std::ofstream(blocker) << "x"; }
    auto bad = velmok::app::writeExportFile((blocker / "run.csv").string(),
                                            [&](std::ostream& o) { velmok::app::writeResultsCsv(o, r); });
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.empty());

    // Counted after both exports, so a temporary left by the successful one would show up as well
    // as one from the failure.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u);  // run.csv and the blocker, no temporary left behind
    // The number and wording are those Linux gives for a path that runs through a regular file.
    EXPECT_EQ(bad.error, "cannot open file for writing (errno=20: Not a directory)");
}
