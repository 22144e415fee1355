#include "dyno/dyno_results.hpp"

#include "utils/text/utf8.hpp"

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
    const auto unicodeEscape = [&](std::uint32_t codePoint) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(codePoint >> shift) & 0x0Fu];
    };
    for (std::size_t i = 0; i < text.size();) {
        const utils::text::Utf8Char c = utils::text::decodeUtf8(text, i);
        if (c.length == 0) {
            // JSON text is UTF-8; a byte that is not cannot be carried.
            unicodeEscape(0xFFFD);
            ++i;
            continue;
        }
        switch (c.codePoint) {
            case 0x22: out += "\\\""; break;
            case 0x5C: out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                // Beyond the C0 controls JSON requires escaped, the escape
                // keeps a terminal showing the file from acting on it.
                if (utils::text::actsOnTheDisplay(c.codePoint)) {
                    unicodeEscape(c.codePoint);
                } else {
                    out.append(text, i, c.length);
                }
        }
        i += c.length;
    }
    return out;
}

}  // namespace velmok::dyno
