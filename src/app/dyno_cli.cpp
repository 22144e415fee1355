#include "app/dyno_cli.hpp"

#include <cmath>
#include <stdexcept>

#include "utils/config/config.hpp"
#include "utils/units/conversions.hpp"

namespace velmok::app {

namespace {

std::optional<double> parseNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(v)) {
            return std::nullopt;
        }
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
                slot = parseNumber(value);
                if (!slot) return "Not a number for " + arg + ": '" + value + "'";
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
            } else if (arg == "--csv") {
                request.csvPath = value;
            } else if (arg == "--json") {
                request.jsonPath = value;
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

std::optional<std::string> prepareDynoRun(const DynoCliRequest& request, PreparedRun& run) {
    try {
        run.engine = core::engine::loadEngineConfigFile(request.configPath);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    run.configurationFolder = std::filesystem::path(request.configPath).parent_path();

    SimulationSetup setup;
    setup.presetFromRedline(run.engine.getRedlineSpeed() / utils::units::kRadPerSecondPerRpm);
    if (request.startRpm) setup.startRpm = static_cast<float>(*request.startRpm);
    if (request.endRpm) setup.endRpm = static_cast<float>(*request.endRpm);
    if (request.pressureKPa) setup.pressureKPa = static_cast<float>(*request.pressureKPa);
    if (request.temperatureC) setup.temperatureC = static_cast<float>(*request.temperatureC);
    if (request.humidityPercent) setup.humidityPercent = static_cast<float>(*request.humidityPercent);
    if (request.standard && !setup.selectCorrectionStandard(*request.standard)) {
        return "Unknown correction standard '" + *request.standard +
               "'. Must be one of: None, SAE J1349, DIN 70020, JIS B 8002, ECE R85, ISO 1585, STD (Uncorrected)";
    }
    setup.dynoType = request.test == "brake" ? 1 : 0;
    setup.simulationMode = request.test == "static" ? 1 : 0;

    if (const auto problem = setup.checkInputs()) {
        return problem;
    }
    try {
        run.dynoConfig = setup.buildDynoConfig();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void printRunSummary(std::ostream& out, const dyno::DynoResults& results) {
    out << "Peak Power: " << results.peakPower_W << " W @ " << results.peakPowerRPM << " RPM\n";
    out << "Peak Torque: " << results.peakTorque_Nm << " N\xC2\xB7m @ " << results.peakTorqueRPM << " RPM\n";
    for (const auto& w : results.warnings) {
        out << "Warning: " << w << "\n";
    }
    out.flush();
}

}  // namespace velmok::app
