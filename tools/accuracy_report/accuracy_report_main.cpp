// Writes docs/validation/accuracy.generated.md: every shipped engine whose
// notes give published ratings, run at its ratings' reference air, set
// against those ratings, with a fingerprint of the sources and data the
// figures come from. With --check it compares the file with what it would
// write now and fails when they differ.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/dyno_cli.hpp"
#include "dyno/correction_standards.hpp"
#include "dyno/simulation_progress.hpp"
#include "dyno/simulation_worker.hpp"
#include "utils/environment/environmental_correction.hpp"
#include "utils/units/conversions.hpp"

namespace fs = std::filesystem;
using namespace velmok;

namespace {

constexpr const char* kUsage =
    "Usage: velmok-accuracy-report (--write FILE | --check FILE) [--data DIR]\n"
    "Runs every engine under DIR/engines, DIR/examples and DIR/validation (default: data) whose notes give published\n"
    "ratings and writes the accuracy table to FILE, or with --check compares FILE with it. The fingerprint covers\n"
    "the simulation's sources beside DIR (src/...) and the data under DIR.";

// Folders of shipped engines, relative to the data folder: validation holds
// production engines written from published data only, for this table.
constexpr const char* kEngineFolders[] = {"engines", "examples", "validation"};

struct Unit {
    const char* text;      // as written in the notes
    const char* shown;     // as written in the table
    double siPerUnit;      // W or N·m per unit
};
const Unit kPowerUnits[] = {{"hp", "hp", utils::units::kWattsPerHorsepower},
                            {"PS", "PS", utils::units::kWattsPerMetricHorsepower},
                            {"kW", "kW", 1000.0}};
const Unit kTorqueUnits[] = {{"lb-ft", "lb-ft", utils::units::kNewtonMetersPerPoundFoot},
                             {"N m", "N\xC2\xB7m", 1.0},
                             {"N\xC2\xB7m", "N\xC2\xB7m", 1.0},
                             {"Nm", "N\xC2\xB7m", 1.0}};

struct Rating {
    double value = 0.0;
    const Unit* unit = nullptr;
    double rpm = 0.0;
};

// Standards whose reference air is 99 kPa of dry air at 298 K: the ratings
// of the shipped engines are quoted to these.
const char* const kStandards[] = {"SAE J1349", "JIS B 8002", "ECE R85", "ISO 1585"};

std::optional<Rating> findRating(const std::string& notes, const Unit* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::string unit;
        for (const char c : std::string(units[i].text)) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) unit += '\\';
            unit += c;
        }
        const std::regex pattern("([0-9]+(?:\\.[0-9]+)?) " + unit + " at ([0-9]+) rpm");
        std::smatch m;
        if (std::regex_search(notes, m, pattern)) {
            return Rating{std::stod(m[1].str()), &units[i], std::stod(m[2].str())};
        }
    }
    return std::nullopt;
}

std::string fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string signedPercent(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f %%", ratio * 100.0);
    return text;
}

std::string signedRpm(double rpm) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.0f rpm", rpm);
    return text;
}

struct Row {
    std::string engine, file, figure, rated, simulated, error, speedError, test, air;
    bool power = false;
    // The notes say the cams are a stand-in for unpublished timing.
    bool standInCams = false;
    double errorRatio = 0.0;
    double speedError_rpm = 0.0;
};

// One engine: empty when its notes give no rating; throws when it cannot be run.
std::vector<Row> rowsFor(const fs::path& file, const std::string& shownPath) {
    const core::engine::EngineConfig engine = core::engine::loadEngineConfigFile(file.string());
    const std::string notes = engine.get<std::string>("notes", "");
    const bool standInCams = notes.find("stand-in") != std::string::npos;
    const auto power = findRating(notes, kPowerUnits, std::size(kPowerUnits));
    const auto torque = findRating(notes, kTorqueUnits, std::size(kTorqueUnits));
    if (!power && !torque) return {};
    std::string standard;
    for (const char* s : kStandards) {
        if (notes.find(s) != std::string::npos) standard = s;
    }
    if (standard.empty()) {
        throw std::runtime_error(shownPath + ": the notes give a rating but not the standard it is quoted to (one of "
                                 "SAE J1349, JIS B 8002, ECE R85, ISO 1585)");
    }

    using utils::EnvironmentalCorrection;
    app::DynoCliRequest request;
    request.test = "static";
    request.pressureKPa = EnvironmentalCorrection::kReferenceDryPressure_kPa;
    request.temperatureC = EnvironmentalCorrection::kReferenceTemperature_K - utils::units::kKelvinAtZeroCelsius;
    request.humidityPercent = 0.0;
    request.standard = standard;
    request.configPath = file.string();
    app::PreparedRun run;
    if (const auto problem = app::prepareDynoRun(request, run)) throw std::runtime_error(shownPath + ": " + *problem);

    auto results = std::make_shared<dyno::DynoResults>();
    auto progress = std::make_shared<dyno::SimulationProgress>();
    progress->running.store(true);
    dyno::runSimulationWorker(results, run.engine, run.dynoConfig, {}, {}, progress, run.configurationFolder);
    if (progress->hasError) throw std::runtime_error(shownPath + ": " + progress->errorMessage);
    const dyno::DynoResults& r = *results;

    const std::string test = "static calculation, full throttle, " + fixed(run.dynoConfig.startRPM, 0) + "\xE2\x80\x93" +
                             fixed(run.dynoConfig.endRPM, 0) + " rpm in 100 rpm steps";
    const std::string air = fixed(EnvironmentalCorrection::kReferenceDryPressure_kPa, 0) + " kPa dry, " +
                            fixed(EnvironmentalCorrection::kReferenceTemperature_K, 0) + " K; " + standard +
                            " factor " + fixed(r.correctionFactor, 4);
    std::vector<Row> rows;
    auto add = [&](const char* figure, const Rating& rated, double simulatedSi, double simulatedRpm) {
        const double simulated = simulatedSi / rated.unit->siPerUnit;
        rows.push_back({engine.getName(), "`" + shownPath + "`", figure,
                        fixed(rated.value, 0) + " " + rated.unit->shown + " at " + fixed(rated.rpm, 0) + " rpm",
                        fixed(simulated, 1) + " " + rated.unit->shown + " at " + fixed(simulatedRpm, 0) + " rpm",
                        signedPercent(simulated / rated.value - 1.0), signedRpm(simulatedRpm - rated.rpm), test, air,
                        std::string(figure) == "peak power", standInCams, simulated / rated.value - 1.0,
                        simulatedRpm - rated.rpm});
    };
    if (power) add("peak power", *power, r.peakCorrectedPower_W, r.peakCorrectedPowerRPM);
    if (torque) add("peak torque", *torque, r.peakCorrectedTorque_Nm, r.peakCorrectedTorqueRPM);
    return rows;
}

// What the figures depend on, relative to the folder that holds src and data:
// the libraries a run links and every data folder a shipped engine may read.
constexpr const char* kSourceFolders[] = {"src/core",   "src/dyno",  "src/systems",    "src/forced_induction",
                                          "src/exhaust", "src/utils", "src/app"};
constexpr const char* kDataFolders[] = {"engines", "examples", "validation", "fuels", "maps"};

// FNV-1a, 64 bits, over each file's path (relative, with '/') and bytes, the
// files in path order: any edit, addition, removal or rename changes it.
std::string inputsFingerprint(const fs::path& dataDir) {
    const fs::path root = fs::absolute(dataDir).lexically_normal().parent_path();
    std::vector<std::pair<std::string, fs::path>> files;
    auto collect = [&](const fs::path& folder, bool sourcesOnly) {
        if (!fs::is_directory(folder)) throw std::runtime_error("no folder " + folder.string());
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (sourcesOnly && ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".inc") continue;
            files.emplace_back(entry.path().lexically_relative(root).generic_string(), entry.path());
        }
    };
    for (const char* folder : kSourceFolders) collect(root / folder, true);
    for (const char* folder : kDataFolders) collect(dataDir / folder, false);
    std::sort(files.begin(), files.end());
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::string& bytes) {
        for (const unsigned char c : bytes) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    for (const auto& [name, path] : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path.string());
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        mix(name);
        mix(std::string(1, '\0'));
        mix(std::to_string(bytes.size()));
        mix(std::string(1, '\0'));
        mix(bytes);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return std::string(text) + " (" + std::to_string(files.size()) + " files)";
}

std::string report(const fs::path& dataDir) {
    const std::string fingerprint = inputsFingerprint(dataDir);
    std::vector<Row> rows;
    std::vector<std::string> unrated;
    for (const char* folder : kEngineFolders) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dataDir / folder)) {
            if (entry.path().extension() == ".json") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string shown = "data/" + std::string(folder) + "/" + file.filename().string();
            auto engineRows = rowsFor(file, shown);
            if (engineRows.empty()) unrated.push_back("`" + shown + "`");
            rows.insert(rows.end(), engineRows.begin(), engineRows.end());
        }
    }
    std::ostringstream out;
    out << "# Measured accuracy\n\n"
           "Written by `tools/make_accuracy_report.sh`; do not edit by hand. The test "
           "`velmok_accuracy_file_current` fails when this file differs from what the tool writes for the "
           "current code and data, fingerprint included, so the figures are always those of this version.\n\n"
           "Every shipped engine whose notes give published ratings is run in the static calculation at the "
           "reference air of the standard the ratings are quoted to, and its corrected peaks are set against the "
           "ratings. No model constant is tuned towards these figures. Error is simulated over rated, less one; "
           "speed error is the simulated peak's speed less the rated one.\n\n"
           "| Engine | File | Figure | Rated | Simulated | Error | Speed error | Test | Air |\n"
           "|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
        out << "| " << r.engine << " | " << r.file << " | " << r.figure << " | " << r.rated << " | " << r.simulated
            << " | " << r.error << " | " << r.speedError << " | " << r.test << " | " << r.air << " |\n";
    }
    // Mean absolute errors of each figure over every rated engine.
    out << "\n| Mean absolute error | Peak power | Peak torque |\n|---|---|---|\n";
    for (const bool speed : {false, true}) {
        double sum[2] = {0.0, 0.0};
        int count[2] = {0, 0};
        for (const Row& r : rows) {
            const int i = r.power ? 0 : 1;
            sum[i] += std::abs(speed ? r.speedError_rpm : r.errorRatio);
            ++count[i];
        }
        out << (speed ? "| speed of the peak" : "| value");
        for (int i = 0; i < 2; ++i) {
            const double mean = count[i] > 0 ? sum[i] / count[i] : 0.0;
            out << " | " << (speed ? fixed(mean, 0) + " rpm" : fixed(mean * 100.0, 1) + " %") << " (" << count[i]
                << " engines)";
        }
        out << " |\n";
    }
    // The breathing follows the intake lobe's duration and closing, so an
    // engine whose cams are a stand-in is judged with that stand-in.
    std::vector<std::string> published, standIn;
    for (const Row& r : rows) {
        auto& list = r.standInCams ? standIn : published;
        if (list.empty() || list.back() != r.engine) list.push_back(r.engine);
    }
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
        return text.empty() ? std::string("none") : text;
    };
    out << "\nCams: published timing for " << joined(published)
        << "; a stand-in (220 deg at 0.050 in, straight up on a 112 deg lobe separation, as their notes say) for "
        << joined(standIn) << ". The breathing follows the intake lobe's duration and closing, so the figures of "
           "the second group follow that stand-in, not the engines' own cams.\n";
    out << "\nShipped engines whose notes give no published rating (not compared): ";
    for (std::size_t i = 0; i < unrated.size(); ++i) out << (i ? ", " : "") << unrated[i];
    out << ".\n\n"
           "Sources and data of these figures: fingerprint "
        << fingerprint
        << ", FNV-1a (64 bits) over the path and bytes of every source file under src/core, src/dyno, "
           "src/systems, src/forced_induction, src/exhaust, src/utils and src/app and every file under "
           "data/engines, data/examples, data/validation, data/fuels and data/maps, in path order. Any change "
           "to them makes this file stale, whether or not it moves a figure.\n";
    return out.str();
}

// The fingerprint a report names, or empty.
std::string fingerprintIn(const std::string& text) {
    const std::string key = "Sources and data of these figures: fingerprint ";
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    const auto from = at + key.size();
    const auto to = text.find(',', from);
    return to == std::string::npos ? std::string() : text.substr(from, to - from);
}

}  // namespace

int main(int argc, char** argv) {
    std::string writePath, checkPath;
    fs::path dataDir = "data";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--write" && hasValue) {
            writePath = argv[++i];
        } else if (a == "--check" && hasValue) {
            checkPath = argv[++i];
        } else if (a == "--data" && hasValue) {
            dataDir = argv[++i];
        } else {
            std::cerr << kUsage << std::endl;
            return 2;
        }
    }
    if (writePath.empty() == checkPath.empty()) {
        std::cerr << kUsage << std::endl;
        return 2;
    }
    std::string text;
    {
        // The runs' own console lines are not part of the report.
        std::ostringstream quiet;
        std::streambuf* const saved = std::cout.rdbuf(quiet.rdbuf());
        try {
            text = report(dataDir);
        } catch (const std::exception& e) {
            std::cout.rdbuf(saved);
            std::cerr << "Could not make the accuracy report: " << e.what() << std::endl;
            return 1;
        }
        std::cout.rdbuf(saved);
    }
    if (!writePath.empty()) {
        std::ofstream file(writePath, std::ios::binary);
        file << text;
        if (!file.flush()) {
            std::cerr << "Could not write " << writePath << std::endl;
            return 1;
        }
        std::cout << text;
        return 0;
    }
    std::ifstream file(checkPath, std::ios::binary);
    if (!file.is_open()) {
        std::cerr << "Could not read " << checkPath << std::endl;
        return 1;
    }
    std::stringstream committed;
    committed << file.rdbuf();
    if (committed.str() != text) {
        const std::string was = fingerprintIn(committed.str());
        const std::string now = fingerprintIn(text);
        std::string stale = committed.str();
        if (!was.empty() && was != now) stale.replace(stale.find(was), was.size(), now);
        std::cerr << checkPath << " is stale: run tools/make_accuracy_report.sh and commit the result.\n";
        if (was != now) {
            std::cerr << "Its sources and data fingerprint is " << (was.empty() ? "missing" : was) << ", now " << now
                      << (stale == text ? "; the figures have not moved" : "; figures have moved too") << ".\n";
        }
        std::cerr
                  << "What it would write now:\n"
                  << text << std::flush;
        return 1;
    }
    std::cout << checkPath << " matches the current code and data" << std::endl;
    return 0;
}
