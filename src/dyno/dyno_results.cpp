#include "dyno/dyno_results.hpp"

namespace velmok::dyno {

namespace {

struct Peak {
    double value;
    double rpm;
};

// Strictly-greater scan: the first of equal maxima wins, and a NaN never
// replaces the best (it can only be the best when it is the first point's).
template <typename Member>
Peak scan(const std::vector<DynoDataPoint>& points, double fromRpm, Member member) {
    Peak best{0.0, 0.0};
    bool first = true;
    for (const DynoDataPoint& p : points) {
        if (p.rpm < fromRpm) continue;
        if (first || p.*member > best.value) best = {p.*member, p.rpm};
        first = false;
    }
    return best;
}

}  // namespace

void DynoResults::calculatePeakMetrics(double fromRpm) {
    const Peak power = scan(dataPoints, fromRpm, &DynoDataPoint::power_W);
    const Peak torque = scan(dataPoints, fromRpm, &DynoDataPoint::torque_Nm);
    const Peak cPower = scan(dataPoints, fromRpm, &DynoDataPoint::correctedPower_W);
    const Peak cTorque = scan(dataPoints, fromRpm, &DynoDataPoint::correctedTorque_Nm);
    peakPower_W = power.value;
    peakPowerRPM = power.rpm;
    peakTorque_Nm = torque.value;
    peakTorqueRPM = torque.rpm;
    peakCorrectedPower_W = cPower.value;
    peakCorrectedPowerRPM = cPower.rpm;
    peakCorrectedTorque_Nm = cTorque.value;
    peakCorrectedTorqueRPM = cTorque.rpm;
}

std::string jsonEscape(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
            case 0x22: out += "\\\""; break;
            case 0x5C: out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace velmok::dyno
