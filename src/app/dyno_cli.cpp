#include "app/dyno_cli.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <stdexcept>

#include "app/result_export.hpp"
#include "dyno/configured_files.hpp"
#include "dyno/correction_standards.hpp"
#include "dyno/forced_induction_setup.hpp"
#include "dyno/integrated_physics_setup.hpp"
#include "utils/config/config.hpp"
#include "utils/io/atomic_file.hpp"
#include "utils/text/visible_text.hpp"
#include "utils/units/conversions.hpp"

namespace velmok::app {

namespace {

// The number the whole text writes, or why there is none: "not a number",
// or "out of range" for a finite number no double holds (1e400). A number
// too small for a double's full precision (1e-320) is read as the nearest
// double, as any figure is.
std::optional<double> parseNumber(const std::string& text, std::string& problem) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    const bool whole = !text.empty() && end == begin + text.size();
    if (!whole || std::isnan(v)) {
        problem = "Not a number";
        return std::nullopt;
    }
    if (!std::isfinite(v)) {
        // strtod reads "inf" as a number and 1e400 as an infinity.
        problem = errno == ERANGE ? "Out of range" : "Not a number";
        return std::nullopt;
    }
    return v;
}

}  // namespace

std::optional<std::string> parseDynoCli(int argc, char** argv, DynoCliRequest& request) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            request.showHelp = true;
            return std::nullopt;
        }
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                return "Missing value for " + arg;
            }
            const std::string value = argv[++i];
            auto number = [&](std::optional<double>& slot) -> std::optional<std::string> {
                std::string problem;
                slot = parseNumber(value, problem);
                if (!slot) return problem + " for " + arg + ": '" + value + "'";
                return std::nullopt;
            };
            if (arg == "--test") {
                if (value != "brake" && value != "pull" && value != "static") {
                    return "Unknown test '" + value + "' (brake, pull or static)";
                }
                request.test = value;
            } else if (arg == "--start-rpm") {
                if (auto e = number(request.startRpm)) return e;
            } else if (arg == "--end-rpm") {
                if (auto e = number(request.endRpm)) return e;
            } else if (arg == "--pressure-kpa") {
                if (auto e = number(request.pressureKPa)) return e;
            } else if (arg == "--temperature-c") {
                if (auto e = number(request.temperatureC)) return e;
            } else if (arg == "--humidity") {
                if (auto e = number(request.humidityPercent)) return e;
            } else if (arg == "--standard") {
                request.standard = value;
            } else if (arg == "--csv" || arg == "--json") {
                if (value.empty()) return "Empty file name for " + arg + " (- is standard output)";
                // "--csv --json cfg.json" lost the CSV's name; writing a file
                // named "--json" would hide the mistake.
                if (value.size() > 1 && value[0] == '-') {
                    return "Missing value for " + arg + ": '" + value + "' is an option, not a file name (./" + value +
                           " names such a file)";
                }
                (arg == "--csv" ? request.csvPath : request.jsonPath) = value;
            } else {
                return "Unknown option " + arg;
            }
        } else if (request.configPath.empty()) {
            request.configPath = arg;
        } else {
            return "Only one configuration file may be given";
        }
    }
    if (request.configPath.empty()) {
        return std::string("No configuration file given");
    }
    return std::nullopt;
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kStandardOutput = "-";

// Why an export to a file not there yet could never be made: the folder it
// would go into is missing or no folder. An existing target (a file, a pipe, a
// device) is left to the writer.
std::optional<std::string> missingFolder(const std::string& path) {
    int error = 0;
    const fs::path target = utils::io::finalName(path, error);
    std::error_code ec;
    if (target.empty() || fs::symlink_status(target, ec).type() != fs::file_type::not_found) return std::nullopt;
    const auto folder = fs::status(target.parent_path(), ec).type();
    if (folder == fs::file_type::directory) return std::nullopt;
    return "the folder " + target.parent_path().string() +
           (folder == fs::file_type::not_found ? " does not exist" : " is not a folder");
}

// Why this process may not write the export: a file it may only read is kept
// as its owner meant it, and a new file needs a folder it may write in.
std::optional<std::string> writeProtected(const std::string& path) {
    int error = 0;
    const fs::path target = utils::io::finalName(path, error);
    if (target.empty()) return std::nullopt;
    std::error_code ec;
    const auto type = fs::status(target, ec).type();
    if (type == fs::file_type::directory) return target.string() + " is a folder, not a file";
    if (type == fs::file_type::regular) {
        if (const int denied = utils::io::writeDenied(target.string())) {
            return "cannot open file for writing (" + utils::io::describeErrno(denied) + "); the file is kept";
        }
    } else if (type != fs::file_type::not_found) {
        return std::nullopt;
    }
    // A new file, and a file replaced by renaming a new one over it, both
    // need the folder's permission.
    const fs::path folder = target.parent_path();
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return "the folder " + folder.string() + " cannot be written in (" + utils::io::describeErrno(errno) + ")";
    }
    return std::nullopt;
}

std::string fixedText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// A standard by its long or short name; empty when unknown.
std::optional<double> numberKey(const core::engine::EngineConfig& engine, const char* key) {
    const auto* v = engine.findKey(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec) return same;
    }
    int error = 0;
    const fs::path fa = utils::io::finalName(a, error);
    const fs::path fb = utils::io::finalName(b, error);
    return !fa.empty() && fa == fb;
}

std::optional<std::string> checkExportPaths(const DynoCliRequest& request) {
    const std::string& csv = request.csvPath;
    const std::string& json = request.jsonPath;
    if (csv == kStandardOutput && json == kStandardOutput) {
        return std::string("Refused: --csv and --json cannot both go to standard output (-)");
    }
    for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--csv", csv}, {"--json", json}}) {
        if (path.empty() || path == kStandardOutput) continue;
        if (sameFile(path, request.configPath)) {
            return "Refused: " + std::string(option) + " " + path +
                   " is the configuration file; the results would overwrite it";
        }
    }
    if (!csv.empty() && !json.empty() && csv != kStandardOutput && json != kStandardOutput && sameFile(csv, json)) {
        return "Refused: --csv " + csv + " and --json " + json + " are the same file; one export would overwrite the other";
    }
    for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--csv", csv}, {"--json", json}}) {
        if (path.empty() || path == kStandardOutput) continue;
        auto reason = missingFolder(path);
        if (!reason) reason = writeProtected(path);
        if (reason) return "Refused: " + std::string(option) + " " + path + " cannot be written: " + *reason;
    }
    return std::nullopt;
}

std::optional<std::string> prepareDynoRun(const DynoCliRequest& request, PreparedRun& run) {
    if (auto refused = checkExportPaths(request)) return refused;
    try {
        run.engine = core::engine::loadEngineConfigFile(request.configPath);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    run.configurationFolder = std::filesystem::path(request.configPath).parent_path();
    try {
        dyno::checkConfiguredFiles(run.engine, run.configurationFolder);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    // The run reads these files: an export onto one would destroy it. Checked
    // here, before the run, and again by the writer when it writes.
    if (auto configuration = utils::io::identityOf(request.configPath, "the configuration file")) {
        run.filesRead.push_back(std::move(*configuration));
    }
    for (const auto& [key, file] : dyno::configuredFilesRead(run.engine, run.configurationFolder)) {
        if (auto read = utils::io::identityOf(file.string(), "the file " + key + " names (" + file.string() + ")")) {
            run.filesRead.push_back(std::move(*read));
        }
        for (const auto& [option, path] :
             {std::pair<const char*, const std::string&>{"--csv", request.csvPath}, {"--json", request.jsonPath}}) {
            if (path.empty() || path == kStandardOutput || !sameFile(path, file.string())) continue;
            return "Refused: " + std::string(option) + " " + path + " is the file " + key + " names (" +
                   file.string() + "), which the run reads; the results would overwrite it";
        }
    }
    // Standard output opened onto a file the run reads (">> cfg.json"): the
    // summary or an export would go into it, whatever the export's name. A
    // name that is standard output has become "-" by now, so this is the one
    // check that sees it.
    if (struct stat out {}; ::fstat(STDOUT_FILENO, &out) == 0) {
        if (const auto* file = utils::io::keptFileAt(run.filesRead, out.st_dev, out.st_ino)) {
            return "Refused: standard output is " + file->description +
                   ", which the run reads; the results would be written into it";
        }
    }
    const auto& engine = run.engine;

    SimulationSetup setup;
    setup.presetFromRedline(engine.getRedlineSpeed() / utils::units::kRadPerSecondPerRpm);
    // The speeds as given: checked and run at full precision (the dialog's
    // fields are single precision; 499.99999 would pass as 500).
    const double startRpm = request.startRpm.value_or(setup.startRpm);
    const double endRpm = request.endRpm.value_or(setup.endRpm);
    if (request.startRpm) setup.startRpm = static_cast<float>(*request.startRpm);
    if (request.endRpm) setup.endRpm = static_cast<float>(*request.endRpm);
    // No test runs an engine from its redline up: refused here for all three
    // alike. Without an --end-rpm the redline also ends the band, so the
    // message says which option to change.
    const double redline = engine.getRedlineSpeed() / utils::units::kRadPerSecondPerRpm;
    if (!(startRpm < redline)) {
        return "Start RPM " + fixedText(startRpm, 0) + " is at or above the engine's redline of " +
               fixedText(redline, 0) + " RPM" +
               (request.endRpm ? "; no test can run that band: give a lower --start-rpm"
                               : ", which ends the default band; give a lower --start-rpm or an --end-rpm");
    }

    // The air: the options, else the configuration's environment section,
    // else the set-up's defaults; each figure says where it came from.
    constexpr const char* kDefault = " (set-up default)";
    std::string pressureFrom = kDefault, temperatureFrom = kDefault, humidityFrom = kDefault, standardFrom = kDefault;
    if (request.pressureKPa) {
        setup.pressureKPa = *request.pressureKPa;
        pressureFrom = " (--pressure-kpa)";
    } else if (engine.ambient_pressure_Pa) {
        setup.pressureKPa = *engine.ambient_pressure_Pa / 1000.0;
        pressureFrom = " (environment.ambient_pressure_Pa)";
    } else if (engine.altitude_m) {
        setup.pressureKPa = dyno::definitionAmbientPressure(engine) / 1000.0;
        pressureFrom = " (standard atmosphere at environment.altitude_m " + fixedText(*engine.altitude_m, 0) + " m)";
    }
    if (request.temperatureC) {
        setup.temperatureC = static_cast<float>(*request.temperatureC);
        temperatureFrom = " (--temperature-c)";
    } else if (const auto kelvin = numberKey(engine, "environment.ambient_temperature_K")) {
        setup.temperatureC = static_cast<float>(*kelvin - 273.15);
        temperatureFrom = " (environment.ambient_temperature_K)";
    }
    if (request.humidityPercent) {
        setup.humidityPercent = static_cast<float>(*request.humidityPercent);
        humidityFrom = " (--humidity)";
    } else if (const auto fraction = numberKey(engine, "environment.relative_humidity")) {
        setup.humidityPercent = static_cast<float>(*fraction * 100.0);
        humidityFrom = " (environment.relative_humidity)";
    }
    std::string standardText = setup.getCorrectionStandard();
    if (request.standard) {
        const auto name = SimulationSetup::standardNamed(*request.standard);
        if (!name) {
            return "Unknown correction standard '" + *request.standard +
                   "'. Must be one of: None, SAE J1349, DIN 70020, JIS B 8002, ECE R85, ISO 1585, STD (Uncorrected) "
                   "or the short names SAE, DIN, JIS, ECE, ISO, STD";
        }
        standardText = *name;
        standardFrom = " (--standard)";
    } else if (const auto* configured = engine.findKey("environment.correction_standard");
               configured != nullptr && configured->is_string()) {
        const auto name = SimulationSetup::standardNamed(configured->get<std::string>());
        if (!name) {
            return "Unknown correction standard '" + utils::text::quotedText(configured->get<std::string>()) +
                   "' in environment.correction_standard. Must be one of: None, SAE J1349, DIN 70020, JIS B 8002, "
                   "ECE R85, ISO 1585, STD (Uncorrected) or the short names SAE, DIN, JIS, ECE, ISO, STD";
        }
        standardText = *name;
        standardFrom = " (environment.correction_standard)";
    }
    setup.selectCorrectionStandard(standardText);
    setup.dynoType = request.test == "brake" ? 1 : 0;
    setup.simulationMode = request.test == "static" ? 1 : 0;

    // Each figure given on the command line is checked as given; the rest
    // are the dialog's own.
    const double temperatureC = request.temperatureC.value_or(setup.temperatureC);
    const double humidityPercent = request.humidityPercent.value_or(setup.humidityPercent);
    if (auto problem = SimulationSetup::checkBand(startRpm, endRpm)) return problem;
    if (auto problem = SimulationSetup::checkAir(temperatureC, setup.pressureKPa, humidityPercent)) return problem;
    if (const auto problem = setup.checkRequiredInputs()) {
        return problem;
    }
    run.warnings = setup.environmentWarnings();
    run.airLine = "Air: " + fixedText(setup.pressureKPa, 2) + " kPa" + pressureFrom + ", " +
                  fixedText(setup.temperatureC, 1) + " \xC2\xB0" "C" + temperatureFrom + ", " +
                  fixedText(setup.humidityPercent, 0) + " % relative humidity" + humidityFrom +
                  "; correction standard " + standardText + standardFrom;
    try {
        run.dynoConfig = setup.buildDynoConfig();
        run.dynoConfig.startRPM = startRpm;
        run.dynoConfig.endRPM = endRpm;
        run.dynoConfig.recordFromRPM = startRpm - 500.0;
        if (request.temperatureC) run.dynoConfig.ambientTemperature_K = *request.temperatureC + 273.15;
        if (request.humidityPercent) run.dynoConfig.relativeHumidity = *request.humidityPercent / 100.0;
        // The environment checks travel with the results, so an export keeps them.
        run.dynoConfig.airWarnings = run.warnings;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

int writeExportToFile(const char* option, const std::string& path,
                      void (*writer)(std::ostream&, const dyno::DynoResults&), const PreparedRun& run,
                      const dyno::DynoResults& results, std::ostream& messages) {
    using utils::text::visibleLines;
    const auto written = writeExportFile(path, [&](std::ostream& o) { writer(o, results); }, run.filesRead);
    if (written.ok) {
        messages << visibleLines(exportSuccessMessage(path)) << std::endl;
        return 0;
    }
    if (written.keptFile) {
        messages << "Refused: " << option << " " << visibleLines(written.error) << std::endl;
        return 2;
    }
    messages << "Could not write " << visibleLines(path) << ": " << visibleLines(written.error) << std::endl;
    return 1;
}

std::optional<std::string> failedRunReason(const dyno::DynoResults& results) {
    // The run went on without its boost hardware; this program refuses such a
    // run, so the reason says that it stopped rather than how it went on.
    constexpr const char* kStopped = " - the run stopped because the boost hardware could not be set up";
    const std::string wentOn = dyno::kRunsNaturallyAspiratedSuffix;
    for (std::string w : results.warnings) {
        if (w.rfind(dyno::kForcedInductionFailedPrefix, 0) != 0) continue;
        if (w.size() >= wentOn.size() && w.compare(w.size() - wentOn.size(), wentOn.size(), wentOn) == 0) {
            w.resize(w.size() - wentOn.size());
        }
        return "Simulation failed: " + w + kStopped;
    }
    return std::nullopt;
}

void printRunSummary(std::ostream& out, const dyno::DynoResults& results, const std::string& airLine) {
    using utils::units::kNewtonMetersPerPoundFoot;
    using utils::units::kWattsPerHorsepower;
    auto power = [&](const char* label, double watts, double rpm) {
        out << label << fixedText(watts / 1000.0, 1) << " kW (" << fixedText(watts / kWattsPerHorsepower, 1)
            << " hp) @ " << fixedText(rpm, 0) << " RPM\n";
    };
    auto torque = [&](const char* label, double nm, double rpm) {
        out << label << fixedText(nm, 1) << " N\xC2\xB7m (" << fixedText(nm / kNewtonMetersPerPoundFoot, 1)
            << " lb-ft) @ " << fixedText(rpm, 0) << " RPM\n";
    };
    // Names and warnings may quote the configuration: shown, never acted on
    // by the terminal.
    using utils::text::visibleText;
    const auto& m = results.metadata;
    if (!m.engineDescription.empty()) out << "Engine: " << utils::text::quotedText(m.engineDescription) << "\n";
    if (!m.testName.empty()) {
        out << "Test: " << visibleText(m.testName);
        if (!m.testDate.empty()) out << ", " << visibleText(m.testDate) << "T" << visibleText(m.testTime);
        out << "\n";
    }
    if (!airLine.empty()) out << airLine << "\n";
    power("Peak Power: ", results.peakPower_W, results.peakPowerRPM);
    torque("Peak Torque: ", results.peakTorque_Nm, results.peakTorqueRPM);
    if (results.correctionStandard.empty() || results.correctionStandard == "None") {
        out << "Correction: None (raw figures only)\n";
    } else {
        out << "Correction: " << results.correctionStandard << ", factor " << fixedText(results.correctionFactor, 4)
            << "\n";
        power("Corrected Peak Power: ", results.peakCorrectedPower_W, results.peakCorrectedPowerRPM);
        torque("Corrected Peak Torque: ", results.peakCorrectedTorque_Nm, results.peakCorrectedTorqueRPM);
    }
    for (const auto& w : results.warnings) {
        out << "Warning: " << visibleText(w) << "\n";
    }
    out.flush();
}

void treatStandardOutputPathsAsDash(DynoCliRequest& request) {
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0) return;
    for (std::string* path : {&request.csvPath, &request.jsonPath}) {
        if (path->empty() || *path == kStandardOutput) continue;
        struct stat named {};
        if (::stat(path->c_str(), &named) == 0 && named.st_dev == out.st_dev && named.st_ino == out.st_ino) {
            *path = kStandardOutput;
        }
    }
}

}  // namespace velmok::app
