/*
 * Serialises dyno results as a one-run CSV, a one-run JSON document or a table comparing several
 * runs, and puts such text on disk. The serialisers know only a stream; the file step runs one of
 * them into memory first, so the disk is touched only once the whole text exists. For the
 * comparison, runs are chosen and copied, then each is reduced to a curve of strictly rising
 * speed. The speeds of these curves are pooled into shared rows, and each cell is read from its
 * own run's curve. Nothing is kept between calls.
 */
#include "app/result_export.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "utils/io/atomic_file.hpp"
#include "utils/text/visible_text.hpp"
#include "utils/units/conversions.hpp"

namespace velmok::app {

namespace {

// The column order must match the order in which writeResultsCsv streams a sample. The escapes are
// the UTF-8 bytes of the superscript two and the middle dot; a hex escape swallows hex digits that
// follow it, so the character after one must not be such a digit.
constexpr const char* kCsvHeader =
    "Time(s),RPM,Omega(rad/s),Alpha(rad/s\xC2\xB2),Torque(N\xC2\xB7m),Power(W),"
    "CorrectedTorque(N\xC2\xB7m),CorrectedPower(W)";

// Rounds to the given number of decimals: 1234.56 with one decimal gives "1234.6". A NaN or
// infinity comes out as a word, not a number, which is why the JSON writer goes through
// JsonNumbers instead.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// JSON numbers: fixed with six decimals; a non-finite value has no JSON form,
// so it becomes null and its field is remembered for a warning.
class JsonNumbers {
public:
    std::string operator()(double value, const std::string& field) {
        if (!std::isfinite(value)) {
            // Only the first few names are kept while the count runs on, so a long run full of bad
            // samples cannot swell the warning.
            if (nonFinite_.size() < kListedFields) {
                nonFinite_.push_back(field);
            }
            ++count_;
            return "null";
        }
        return fixed(value, 6);
    }

    // The warning that explains the nulls, or empty when there were none.
    std::string warning() const {
        if (count_ == 0) {
            return {};
        }
        std::string text = "Non-finite values were written as null (" + std::to_string(count_) + "): ";
        for (std::size_t i = 0; i < nonFinite_.size(); ++i) {
            text += (i ? ", " : "") + nonFinite_[i];
        }
        // With 10 nulls the text gives the count 10, lists the first eight fields and ends in ",
        // ...".
        if (count_ > nonFinite_.size()) {
            text += ", ...";
        }
        return text;
    }

private:
    static constexpr std::size_t kListedFields = 8;
    std::vector<std::string> nonFinite_;
    std::size_t count_ = 0;
};

// A JSON string. Not named "quoted": for a non-const std::string argument,
// lookup would pick std::quoted, which escapes only the quote and backslash.
std::string jsonString(const std::string& text) { return "\"" + dyno::jsonEscape(text) + "\""; }

}  // namespace

// The case numbers are the values of ExportKind and must change together with it; any other number
// gets the general title.
std::string exportTitle(int kind) {
    switch (kind) {
        case 0: return "Export Results (CSV)";
        case 1: return "Export Results (JSON)";
        case 2: return "Export All Runs (CSV)";
        default: return "Export Results";
    }
}

std::string exportSuccessMessage(const std::string& path) { return "Results exported to:\n" + path; }

// The closing sentence holds only for a writer that replaces the target in one step, as
// writeExportFile does.
std::string exportFailureMessage(const std::string& path, const std::string& reason) {
    return "Could not write:\n" + path + "\n\n" + reason + "\n\nThe file there, if any, is unchanged.";
}

// Inner quotes are doubled and the whole is wrapped in quotes: 3.5" bore, new becomes "3.5"" bore,
// new". Text without a special character is returned as it is.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

void writeResultsCsv(std::ostream& out, const dyno::DynoResults& results) {
    out << kCsvHeader << '\n';
    for (const auto& p : results.dataPoints) {
        out << fixed(p.time_s, 6) << ',' << fixed(p.rpm, 6) << ',' << fixed(p.omega_rad_s, 6) << ','
            << fixed(p.alpha_rad_s2, 6) << ',' << fixed(p.torque_Nm, 6) << ',' << fixed(p.power_W, 6) << ','
            << fixed(p.correctedTorque_Nm, 6) << ',' << fixed(p.correctedPower_W, 6) << '\n';
    }
    if (!results.warnings.empty()) {
        // Warnings follow the data as lines starting with "#", so the header stays the first line
        // and the samples stay contiguous.
        out << "# Warnings:\n";
        for (const auto& w : results.warnings) {
            // A line break inside a warning would start a data line.
            std::string line = w;
            std::replace(line.begin(), line.end(), '\n', ' ');
            std::replace(line.begin(), line.end(), '\r', ' ');
            // A warning may quote the file (a name, a model's key); a
            // terminal showing the CSV must not act on its control characters.
            out << "# " << utils::text::visibleText(line) << '\n';
        }
    }
}

void writeResultsJson(std::ostream& out, const dyno::DynoResults& r) {
    // One instance serves the whole document, so its count covers the environment, the peaks and
    // the samples alike.
    JsonNumbers num;
    const auto& m = r.metadata;
    out << "{\n";
    out << "  \"metadata\": {\n";
    out << "    \"testName\": " << jsonString(m.testName) << ",\n";
    out << "    \"testDate\": " << jsonString(m.testDate) << ",\n";
    out << "    \"testTime\": " << jsonString(m.testTime) << ",\n";
    out << "    \"operator\": " << jsonString(m.operatorName) << ",\n";
    out << "    \"engineDescription\": " << jsonString(m.engineDescription) << ",\n";
    out << "    \"notes\": " << jsonString(m.notes) << "\n";
    out << "  },\n";
    out << "  \"environmentalConditions\": {\n";
    // Pascals become kilopascals and, below, kelvins become degrees Celsius: 101300 Pa is written
    // as 101.300000 and 298.15 K as 25.000000.
    out << "    \"pressure_kPa\": " << num(r.ambientPressure_Pa / 1000.0, "pressure_kPa") << ",\n";
    out << "    \"temperature_C\": " << num(r.ambientTemperature_K - 273.15, "temperature_C") << ",\n";
    out << "    \"relativeHumidity\": " << num(r.relativeHumidity, "relativeHumidity") << ",\n";
    out << "    \"correctionFactor\": " << num(r.correctionFactor, "correctionFactor") << ",\n";
    out << "    \"correctionStandard\": " << jsonString(r.correctionStandard) << "\n";
    out << "  },\n";
    out << "  \"peakMetrics\": {\n";
    out << "    \"peakPower_W\": " << num(r.peakPower_W, "peakPower_W") << ",\n";
    out << "    \"peakPowerRPM\": " << num(r.peakPowerRPM, "peakPowerRPM") << ",\n";
    out << "    \"peakTorque_Nm\": " << num(r.peakTorque_Nm, "peakTorque_Nm") << ",\n";
    out << "    \"peakTorqueRPM\": " << num(r.peakTorqueRPM, "peakTorqueRPM") << ",\n";
    out << "    \"peakCorrectedPower_W\": " << num(r.peakCorrectedPower_W, "peakCorrectedPower_W") << ",\n";
    out << "    \"peakCorrectedPowerRPM\": " << num(r.peakCorrectedPowerRPM, "peakCorrectedPowerRPM") << ",\n";
    out << "    \"peakCorrectedTorque_Nm\": " << num(r.peakCorrectedTorque_Nm, "peakCorrectedTorque_Nm") << ",\n";
    out << "    \"peakCorrectedTorqueRPM\": " << num(r.peakCorrectedTorqueRPM, "peakCorrectedTorqueRPM") << "\n";
    out << "  },\n";
    out << "  \"dataPoints\": [\n";
    for (std::size_t i = 0; i < r.dataPoints.size(); ++i) {
        const auto& p = r.dataPoints[i];
        // Prefix that tells the samples apart in the warning about nulls, as in
        // "dataPoints[3].rpm".
        const std::string at = "dataPoints[" + std::to_string(i) + "].";
        out << "    {\n";
        out << "      \"time_s\": " << num(p.time_s, at + "time_s") << ",\n";
        out << "      \"rpm\": " << num(p.rpm, at + "rpm") << ",\n";
        out << "      \"omega_rad_s\": " << num(p.omega_rad_s, at + "omega_rad_s") << ",\n";
        out << "      \"alpha_rad_s2\": " << num(p.alpha_rad_s2, at + "alpha_rad_s2") << ",\n";
        out << "      \"torque_Nm\": " << num(p.torque_Nm, at + "torque_Nm") << ",\n";
        out << "      \"power_W\": " << num(p.power_W, at + "power_W") << ",\n";
        out << "      \"correctedTorque_Nm\": " << num(p.correctedTorque_Nm, at + "correctedTorque_Nm") << ",\n";
        out << "      \"correctedPower_W\": " << num(p.correctedPower_W, at + "correctedPower_W") << "\n";
        // JSON allows no comma after the last element, so the last sample goes without one.
        out << "    }" << (i + 1 < r.dataPoints.size() ? "," : "") << "\n";
    }
    out << "  ],\n";

    // The results are const, so the extra warning goes into a copy. It can be asked for only after
    // the last number has been formatted, which is why the warnings close the document.
    std::vector<std::string> warnings = r.warnings;
    if (std::string extra = num.warning(); !extra.empty()) {
        warnings.push_back(extra);
    }
    if (warnings.empty()) {
        out << "  \"warnings\": []\n";
    } else {
        out << "  \"warnings\": [\n";
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            out << "    " << jsonString(warnings[i]) << (i + 1 < warnings.size() ? "," : "") << "\n";
        }
        out << "  ]\n";
    }
    out << "}\n";
}

ExportSelection collectExportRuns(const dyno::DynoResults* current, const std::vector<KeptRun>& kept) {
    ExportSelection selection;
    if (current != nullptr && !current->dataPoints.empty()) {
        // The results are copied into the selection, so it stays valid after the caller's runs
        // change or go away.
        selection.runs.push_back({"Current", *current});
    }
    std::vector<const KeptRun*> usable;
    for (const auto& run : kept) {
        if (!run.first.empty() && run.second != nullptr && !run.second->dataPoints.empty()) {
            usable.push_back(&run);
        }
    }
    // At most one run has been added by now, so this unsigned subtraction cannot wrap.
    const std::size_t room = kMaxExportRuns - selection.runs.size();
    // With a current run and 12 usable kept runs, room is 9 and skipped is 3: the three oldest are
    // named in leftOut and the nine newest are exported.
    const std::size_t skipped = usable.size() > room ? usable.size() - room : 0;
    for (std::size_t i = 0; i < usable.size(); ++i) {
        if (i < skipped) {
            selection.leftOut.push_back(usable[i]->first);
        } else {
            selection.runs.push_back({usable[i]->first, *usable[i]->second});
        }
    }
    return selection;
}

namespace {

// A run's samples along its speed as it rose, in display units: only those in
// which the engine fired. A sample under a fuel cut still carries the speed
// the firing gained, with the cut's motoring torque, so it would put a value
// no firing made into the columns and the interpolation. A firing sample with
// negative torque (a firing engine can make less than its losses) stays.
struct RisingCurve {
    // The three vectors run in parallel, one entry per accepted sample. The speeds are finite and
    // strictly rising; the binary search and the division in cellsAt depend on it.
    std::vector<double> rpm;
    std::vector<double> hp;
    std::vector<double> lbft;
};

RisingCurve risingCurve(const dyno::DynoResults& results) {
    // A run none of whose samples says what fuel it was given comes from a
    // source that does not tell: every sample is then taken as fired.
    const bool fuelKnown = std::any_of(results.dataPoints.begin(), results.dataPoints.end(),
                                       [](const dyno::DynoDataPoint& p) { return p.fuelPerCycle_mg > 0.0; });
    RisingCurve curve;
    for (const auto& p : results.dataPoints) {
        // Written as a negated comparison so that a NaN fuel figure also counts as not fired.
        if (fuelKnown && !(p.fuelPerCycle_mg > 0.0)) continue;
        // Speeds of 3000, 3010, 3005, 3010 and 3020 leave 3000, 3010 and 3020. The finite check is
        // needed as well, because a NaN compares false with the last speed and would slip through.
        if (!std::isfinite(p.rpm) || (!curve.rpm.empty() && p.rpm <= curve.rpm.back())) {
            continue;
        }
        curve.rpm.push_back(p.rpm);
        // Power and torque are the uncorrected figures; the comparison does not use the corrected
        // ones.
        curve.hp.push_back(p.power_W / utils::units::kWattsPerHorsepower);
        curve.lbft.push_back(p.torque_Nm / utils::units::kNewtonMetersPerPoundFoot);
    }
    return curve;
}

// The run's two cells at `rpm`: linear between the samples on either side,
// blank outside its band.
std::string cellsAt(const RisingCurve& curve, double rpm) {
    // The empty test must come first, since front and back need an element. Two bare commas keep
    // the later runs in their columns.
    if (curve.rpm.empty() || rpm < curve.rpm.front() || rpm > curve.rpm.back()) {
        return ",,";
    }
    const auto above = std::lower_bound(curve.rpm.begin(), curve.rpm.end(), rpm);
    const std::size_t hi = static_cast<std::size_t>(above - curve.rpm.begin());
    double hp = curve.hp[hi];
    double lbft = curve.lbft[hi];
    // A row exactly on a sample takes its values directly. This includes the first sample, so hi
    // is at least 1 whenever the branch below steps back to hi - 1.
    if (*above != rpm) {
        const std::size_t lo = hi - 1;
        // Between 100 hp at 3000 rpm and 104 hp at 3020 rpm, a row at 3005 gives f = 0.25 and
        // 101.0 hp.
        const double f = (rpm - curve.rpm[lo]) / (curve.rpm[hi] - curve.rpm[lo]);
        hp = curve.hp[lo] + f * (curve.hp[hi] - curve.hp[lo]);
        lbft = curve.lbft[lo] + f * (curve.lbft[hi] - curve.lbft[lo]);
    }
    return ',' + fixed(hp, 1) + ',' + fixed(lbft, 1);
}

}  // namespace

void writeAllRunsCsv(std::ostream& out, const std::vector<ExportRun>& runs) {
    out << "RPM";
    for (const auto& run : runs) {
        // Control characters in the name are made visible before quoting, and the quoting covers
        // the name together with its suffix, so a comma in a name cannot split the column.
        const std::string name = utils::text::visibleText(run.name);
        out << ',' << csvField(name + " Power (HP)") << ',' << csvField(name + " Torque (lb-ft)");
    }
    out << '\n';

    std::vector<RisingCurve> curves;
    std::vector<double> speeds;
    for (const auto& run : runs) {
        curves.push_back(risingCurve(run.results));
        speeds.insert(speeds.end(), curves.back().rpm.begin(), curves.back().rpm.end());
    }
    // Sorting needs speeds that compare consistently; risingCurve has already dropped NaN.
    std::sort(speeds.begin(), speeds.end());
    std::vector<double> rows;
    for (double rpm : speeds) {
        // The distance is measured from the last row kept, not from the last speed seen. Speeds of
        // 3000, 3006 and 3012 give rows 3000 and 3012; measured from neighbour to neighbour, a
        // dense sweep would collapse into its first row.
        if (rows.empty() || std::abs(rpm - rows.back()) >= 10.0) {
            rows.push_back(rpm);
        }
    }

    for (double rowRpm : rows) {
        // Only the printed speed is rounded to a whole number; the cells are interpolated at the
        // unrounded one.
        out << fixed(rowRpm, 0);
        for (const auto& curve : curves) {
            out << cellsAt(curve, rowRpm);
        }
        out << '\n';
    }
}

ExportOutcome writeExportFile(const std::string& path, const std::function<void(std::ostream&)>& write,
                              const std::vector<utils::io::FileIdentity>& keep) {
    std::ostringstream text;
    write(text);
    // A writer that leaves the stream in a failed state ends the export here, before the target is
    // touched.
    if (!text) {
        return {false, "could not format the results"};
    }
    const auto result = utils::io::writeFileAtomically(path, text.str(), keep);
    if (!result.ok) {
        // Passes on whether the target was refused as one of the files to keep, so a caller can
        // tell that from an ordinary write failure.
        return {false, utils::io::describeWriteFailure(result), result.keptFile};
    }
    return {true, {}, false};
}

}  // namespace velmok::app
