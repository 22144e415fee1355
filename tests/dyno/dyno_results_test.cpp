/*
 * Checks the dyno result container and the JSON string escaper without running a simulation. The
 * result tests fill dataPoints by hand, call calculatePeakMetrics, and compare the peak fields
 * with values readable from the rows. The escaper test runs a table of input and expected output
 * pairs through jsonEscape.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "dyno/dyno_results.hpp"

using velmok::dyno::DynoDataPoint;
using velmok::dyno::DynoResults;
using velmok::dyno::jsonEscape;

namespace {

// All five parameters are doubles, so a swapped pair still compiles; torque comes before power in
// both the measured and the corrected pair.
DynoDataPoint point(double rpm, double torque, double power, double cTorque, double cPower) {
    DynoDataPoint p;
    p.rpm = rpm;
    p.torque_Nm = torque;
    p.power_W = power;
    p.correctedTorque_Nm = cTorque;
    p.correctedPower_W = cPower;
    return p;
}

}  // namespace

TEST(DynoResults, DefaultsDescribeAnEmptyUncorrectedRun) {
    DynoResults r;
    EXPECT_TRUE(r.dataPoints.empty());
    EXPECT_EQ(r.ambientPressure_Pa, 101300.0);
    EXPECT_EQ(r.ambientTemperature_K, 298.15);
    EXPECT_EQ(r.correctionFactor, 1.0);
    EXPECT_EQ(r.correctionStandard, "None");
    EXPECT_TRUE(r.metadata.testName.empty() && r.metadata.notes.empty() && r.metadata.operatorName.empty());
    // Stale peaks are planted so that the call below must reset them to zero; returning early on
    // an empty run would leave 5 and 7 behind.
    r.peakPower_W = 5;
    r.peakCorrectedTorqueRPM = 7;
    r.calculatePeakMetrics();
    EXPECT_EQ(r.peakPower_W, 0.0);
    EXPECT_EQ(r.peakCorrectedTorqueRPM, 0.0);
}

TEST(DynoResults, PeaksScanEachColumnOnItsOwn) {
    DynoResults r;
    // The columns peak in different rows: torque at 3000 rpm but corrected torque at 5000, power
    // at 5000 but corrected power at 6000. Reusing one column's peak row for another would
    // therefore fail.
    r.dataPoints = {
        point(2000, 150, 31000, 155, 32000),
        point(3000, 190, 60000, 180, 61000),
        point(4000, 190, 79000, 185, 79500),  // equal torque: the earlier point keeps the peak
        point(5000, 170, 89000, 186, 89000),
        point(6000, 150, 89000, 150, 90000),  // equal power: the earlier point keeps the peak
    };
    r.calculatePeakMetrics();
    EXPECT_EQ(r.peakTorque_Nm, 190);
    EXPECT_EQ(r.peakTorqueRPM, 3000);
    EXPECT_EQ(r.peakPower_W, 89000);
    EXPECT_EQ(r.peakPowerRPM, 5000);
    EXPECT_EQ(r.peakCorrectedTorque_Nm, 186);
    EXPECT_EQ(r.peakCorrectedTorqueRPM, 5000);
    EXPECT_EQ(r.peakCorrectedPower_W, 90000);
    EXPECT_EQ(r.peakCorrectedPowerRPM, 6000);
}

TEST(DynoResults, SinglePointAndNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DynoResults r;
    r.dataPoints = {point(2500, 100, 26000, 101, 26500)};
    r.calculatePeakMetrics();
    EXPECT_EQ(r.peakPowerRPM, 2500);
    EXPECT_EQ(r.peakCorrectedTorque_Nm, 101);
    // A NaN after the first point never becomes the peak.
    r.dataPoints.push_back(point(3000, nan, nan, nan, nan));
    r.calculatePeakMetrics();
    EXPECT_EQ(r.peakTorque_Nm, 100);
    EXPECT_EQ(r.peakPowerRPM, 2500);
}

TEST(DynoResults, CopiesOwnTheirData) {
    DynoResults a;
    a.dataPoints = {point(1000, 1, 2, 3, 4)};
    a.warnings = {"w"};
    DynoResults b = a;
    // Clearing the source after the copy shows that b shares no storage with it.
    a.dataPoints.clear();
    a.warnings.clear();
    EXPECT_EQ(b.dataPoints.size(), 1u);
    EXPECT_EQ(b.warnings.size(), 1u);
    velmok::dyno::NamedResult named{"Run #1", std::move(b), true};
    EXPECT_EQ(named.results.dataPoints.size(), 1u);
}

TEST(JsonEscape, EscapesQuotesBackslashesAndControlBytes) {
    // A hex escape takes in every hex digit that follows, so "\x9b" "2J" and "\xae" "c" are split
    // into two literals. The NUL case passes a length because a plain C string would end at that
    // byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain / text", "plain / text"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {std::string("\0", 1), "\\u0000"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},  // UTF-8 passes as it is
        // A terminal showing the file would act on these: escaped too.
        {"\x7f", "\\u007f"},
        {"\xc2\x9b" "2J", "\\u009b2J"},
        {"ab\xe2\x80\xae" "c", "ab\\u202ec"},
        // JSON text is UTF-8: a byte that is not becomes U+FFFD.
        {"\x9b" "2J", "\\ufffd2J"},
        {"\xc3(", "\\ufffd("},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(jsonEscape(in), out) << in;
}
