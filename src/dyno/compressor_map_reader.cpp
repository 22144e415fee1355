#include "dyno/compressor_map_reader.hpp"

#include "utils/io/regular_file.hpp"

#include <cmath>
#include <fstream>
#include <locale>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace velmok::dyno {

namespace {

constexpr const char* kMissingSuffix =
    " (a config that specifies a compressor_map must point at one that exists)";
constexpr const char* kHeaderCharacters = "0123456789.,- ";

[[noreturn]] void failAtLine(const std::string& path, int line, const std::string& reason) {
    throw CompressorMapError(std::string(kCompressorMapErrorPrefix) + path + ", line " + std::to_string(line) +
                                 ": " + reason,
                             "is not a compressor map: line " + std::to_string(line) + ": " + reason);
}

// Why a path that cannot be opened as a file cannot.
std::string unopenedReason(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) return "does not exist";
    if (status.type() == std::filesystem::file_type::directory) return "is a folder";
    if (ec) return "cannot be examined: " + ec.message();
    if (status.type() != std::filesystem::file_type::regular) return "is not a regular file";
    return "cannot be opened";
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\f\v") == std::string::npos;
}

// A decimal number in the classic locale, surrounded by whitespace only.
bool parseCell(const std::string& cell, double& out) {
    std::istringstream in(cell);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    if (in.fail()) {
        return false;
    }
    in >> std::ws;
    if (!in.eof()) {
        return false;
    }
    out = value;
    return true;
}

// One counted cell of a row: its place on the line (1-based) and its text.
struct MapCell {
    int index = 0;
    std::string text;
};

std::string cellText(const MapCell& cell) {
    return "cell " + std::to_string(cell.index) + " ('" + cell.text + "')";
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\f\v") - first + 1);
}

// What makes a row's numbers impossible for a compressor: the corrected
// speed, flow, pressure ratio and efficiency a real wheel cannot have.
std::optional<std::string> impossibleValue(const double (&numbers)[4], const MapCell (&cells)[4]) {
    if (!(numbers[0] > 0.0)) return cellText(cells[0]) + ": the shaft speed must be above 0";
    if (numbers[1] < 0.0) return cellText(cells[1]) + ": the corrected flow must not be below 0";
    if (numbers[2] < 1.0) return cellText(cells[2]) + ": the pressure ratio must not be below 1";
    if (!(numbers[3] > 0.0 && numbers[3] <= 1.0)) {
        return cellText(cells[3]) + ": the efficiency must be above 0 and at most 1";
    }
    return std::nullopt;
}

// The first row of a speed line, and whether any of its rows has a flow.
struct SpeedLineFlows {
    int firstLine = 0;
    MapCell flowCell;
    std::string speedText;
    bool anyFlow = false;
};

}  // namespace

std::filesystem::path resolveCompressorMapPath(const std::string& configuredPath,
                                               const std::filesystem::path& configurationFolder) {
    const std::filesystem::path given(configuredPath);
    if (given.is_absolute()) {
        return given;
    }
    std::error_code ec;
    if (!configurationFolder.empty()) {
        const std::filesystem::path beside = configurationFolder / given;
        if (std::filesystem::is_regular_file(beside, ec)) {
            return beside;
        }
    }
    return given;
}

std::string shownCompressorMapPath(const std::filesystem::path& file, const std::string& configuredPath) {
    return file.string() == configuredPath ? configuredPath : configuredPath + " (" + file.string() + ")";
}

std::vector<CompressorMapRow> readCompressorMapRows(const std::filesystem::path& file,
                                                    const std::string& configuredPath) {
    const std::string shown = shownCompressorMapPath(file, configuredPath);
    const auto read = utils::io::readRegularFile(file.string());
    if (read.status == utils::io::RegularFileRead::Status::TooLarge) {
        throw CompressorMapError(std::string(kCompressorMapErrorPrefix) + shown + " is " + read.problem,
                                 "is " + read.problem);
    }
    if (!read.ok()) {
        throw CompressorMapError(std::string(kCompressorMapErrorPrefix) + shown + kMissingSuffix,
                                 unopenedReason(file));
    }
    std::istringstream in(read.content);

    std::vector<CompressorMapRow> rows;
    std::map<double, SpeedLineFlows> speedLines;
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (lineNumber == 1 && text.find_first_not_of(kHeaderCharacters) != std::string::npos) {
            continue;  // header line
        }
        if (isBlank(text)) {
            continue;
        }
        double numbers[4] = {0.0, 0.0, 0.0, 0.0};
        MapCell cells[4];
        int count = 0;
        std::size_t start = 0;
        int cellIndex = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            const std::string cell =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            ++cellIndex;
            double value = 0.0;
            if (isBlank(cell)) {
                // an empty cell (e.g. a trailing comma) carries nothing
            } else if (!parseCell(cell, value) || !std::isfinite(value)) {
                failAtLine(shown, lineNumber,
                           "cell " + std::to_string(cellIndex) + " ('" + cell +
                               "') is not a finite number");
            } else {
                if (count < 4) {
                    numbers[count] = value;
                    cells[count] = {cellIndex, cell};
                }
                ++count;
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        if (count < 4) {
            failAtLine(shown, lineNumber,
                       "expected four numbers (speed, corrected flow, pressure ratio, efficiency), got " +
                           std::to_string(count));
        }
        if (auto fault = impossibleValue(numbers, cells)) {
            failAtLine(shown, lineNumber, *fault);
        }
        rows.push_back({numbers[0], numbers[1], numbers[2], numbers[3], lineNumber});
        auto& line = speedLines.try_emplace(numbers[0], SpeedLineFlows{lineNumber, cells[1], cells[0].text}).first->second;
        line.anyFlow = line.anyFlow || numbers[1] > 0.0;
    }
    if (in.bad()) {
        failAtLine(shown, lineNumber + 1, "read error");
    }
    if (rows.empty()) {
        throw CompressorMapError(std::string(kCompressorMapErrorPrefix) + shown + ": the file holds no data rows" +
                                     kMissingSuffix,
                                 "holds no data rows");
    }
    // A line of flows that are all 0 has no surge-to-choke range to read the
    // compressor on.
    for (const auto& [speed, line] : speedLines) {
        if (line.anyFlow) continue;
        failAtLine(shown, line.firstLine,
                   cellText(line.flowCell) + ": every row of speed line " + trimmed(line.speedText) +
                       " has a flow of 0; a speed line needs flows above 0");
    }
    return rows;
}

}  // namespace velmok::dyno
