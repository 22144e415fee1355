#pragma once

#include <limits>
#include <string>
#include <vector>

namespace velmok::dyno {

// One sample of a dyno run.
struct DynoDataPoint {
    double time_s = 0.0;
    double rpm = 0.0;
    double omega_rad_s = 0.0;
    double alpha_rad_s2 = 0.0;
    double torque_Nm = 0.0;
    double power_W = 0.0;
    double correctedTorque_Nm = 0.0;
    double correctedPower_W = 0.0;
    // Fuel the engine cycle of the point was delivered (mg, all cylinders) and its
    // charge pressure over the ambient: what the compression-ignition corrections
    // weigh the air with. Not exported.
    double fuelPerCycle_mg = 0.0;
    double chargePressureRatio = 1.0;
};

// Descriptive strings of a run.
struct TestMetadata {
    std::string testName;
    std::string testDate;
    std::string testTime;
    std::string operatorName;
    std::string engineDescription;
    std::string notes;
};

// A whole run: samples, raw and corrected peaks, ambient state, correction, warnings.
struct DynoResults {
    std::vector<DynoDataPoint> dataPoints;
    double peakPower_W = 0.0;
    double peakTorque_Nm = 0.0;
    double peakPowerRPM = 0.0;
    double peakTorqueRPM = 0.0;
    double peakCorrectedPower_W = 0.0;
    double peakCorrectedTorque_Nm = 0.0;
    double peakCorrectedPowerRPM = 0.0;
    double peakCorrectedTorqueRPM = 0.0;
    double ambientPressure_Pa = 101300.0;
    double ambientTemperature_K = 298.15;
    double relativeHumidity = 0.0;
    double correctionFactor = 1.0;
    std::string correctionStandard = "None";
    TestMetadata metadata;
    std::vector<std::string> warnings;

    // Fills the eight peak members from the data points at or above `fromRpm`
    // (a sweep's or pull's band: the points it records below its start lead in
    // to the band and are no figures of it); the earliest of equal maxima wins,
    // and all peaks are 0 without such points.
    void calculatePeakMetrics(double fromRpm = -std::numeric_limits<double>::infinity());
};

// One archived run of the history.
struct NamedResult {
    std::string name;
    DynoResults results;
    bool valid = false;
};

// Escapes a string for placing between double quotes in a JSON document:
// the quote, the backslash and every control character (C0, DEL, C1 and the
// bidirectional controls, so the document shown on a terminal stays inert);
// a byte that is not UTF-8 becomes U+FFFD, as JSON text is UTF-8. Every
// string of every export goes through it.
std::string jsonEscape(const std::string& text);

}  // namespace velmok::dyno
