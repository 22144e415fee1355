#include "dyno/compressor_map_reader.hpp"

#include "utils/io/atomic_file.hpp"
#include "utils/io/regular_file.hpp"
#include "utils/text/visible_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace velmok::dyno {

namespace {

constexpr const char* kMissingSuffix =
    " (a config that specifies a compressor_map must point at one that exists)";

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

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\f\v") == std::string_view::npos;
}

// A decimal number (a sign, digits, a point, an exponent), surrounded by
// whitespace only; read the same whatever the locale.
bool parseCell(std::string_view cell, double& out) {
    const auto first = cell.find_first_not_of(" \t\f\v");
    if (first == std::string_view::npos) return false;
    const char* begin = cell.data() + first;
    const char* const end = cell.data() + cell.find_last_not_of(" \t\f\v") + 1;
    if (*begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) return false;
    out = value;
    return true;
}

// A first line is a header when one of its cells is no number: a data row
// written with exponents ("6e4,0.0633,1.178,0.666") is data.
bool isHeader(std::string_view text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view cell = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        double ignored = 0.0;
        if (cell.find_first_not_of(" \t\f\v") != std::string_view::npos && !parseCell(cell, ignored)) return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

// One counted cell of a row: its place on the line (1-based) and its text.
// The text points into the file's content, which outlives the reading.
struct MapCell {
    int index = 0;
    std::string_view text;
};

std::string cellText(const MapCell& cell) {
    return "cell " + std::to_string(cell.index) + " ('" + utils::text::quotedText(cell.text) + "')";
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\f\v");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\f\v") - first + 1));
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

// Where a row's speed and flow were written, for a message about its line.
struct RowCells {
    std::string_view speedText;
    MapCell flowCell;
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
    using utils::text::shownPath;
    return file.string() == configuredPath ? shownPath(configuredPath)
                                           : shownPath(configuredPath) + " (" + shownPath(file.string()) + ")";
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
        // A regular file that cannot be read says why (its permissions, an I/O error).
        std::string reason = unopenedReason(file);
        if (reason == "cannot be opened" && read.error != 0) {
            reason = "cannot be read (" + utils::io::describeErrno(read.error) + ")";
        }
        throw CompressorMapError(std::string(kCompressorMapErrorPrefix) + shown + kMissingSuffix, reason);
    }
    // One pass over the text, each line and cell a view into it: the time
    // grows with the file, whatever its number of rows.
    const std::string_view content = read.content;
    std::vector<CompressorMapRow> rows;
    std::vector<RowCells> rowCells;
    const std::size_t lineCount = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    rows.reserve(lineCount);
    rowCells.reserve(lineCount);
    int lineNumber = 0;
    for (std::size_t next = 0; next < content.size();) {
        const std::size_t end = std::min(content.find('\n', next), content.size());
        std::string_view text = content.substr(next, end - next);
        next = end + 1;
        ++lineNumber;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (lineNumber == 1 && isHeader(text)) {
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
            const std::string_view cell =
                text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            ++cellIndex;
            double value = 0.0;
            if (isBlank(cell)) {
                // an empty cell (e.g. a trailing comma) carries nothing
            } else if (!parseCell(cell, value) || !std::isfinite(value)) {
                failAtLine(shown, lineNumber,
                           "cell " + std::to_string(cellIndex) + " ('" + utils::text::quotedText(cell) +
                               "') is not a finite number");
            } else {
                if (count < 4) {
                    numbers[count] = value;
                    cells[count] = {cellIndex, cell};
                }
                ++count;
            }
            if (comma == std::string_view::npos) {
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
        rowCells.push_back({cells[0].text, cells[1]});
    }
    if (rows.empty()) {
        throw CompressorMapError(std::string(kCompressorMapErrorPrefix) + shown + ": the file holds no data rows" +
                                     kMissingSuffix,
                                 "holds no data rows");
    }
    // A line of flows that are all 0 has no surge-to-choke range to read the
    // compressor on. The rows by speed, in file order within a speed: one
    // sort, so the check grows as n log n with the rows.
    std::vector<std::size_t> bySpeed(rows.size());
    for (std::size_t i = 0; i < bySpeed.size(); ++i) bySpeed[i] = i;
    const auto slower = [&](std::size_t a, std::size_t b) { return rows[a].speed < rows[b].speed; };
    if (!std::is_sorted(bySpeed.begin(), bySpeed.end(), slower)) std::stable_sort(bySpeed.begin(), bySpeed.end(), slower);
    for (std::size_t first = 0; first < bySpeed.size();) {
        std::size_t end = first;
        bool anyFlow = false;
        for (; end < bySpeed.size() && rows[bySpeed[end]].speed == rows[bySpeed[first]].speed; ++end) {
            anyFlow = anyFlow || rows[bySpeed[end]].flow > 0.0;
        }
        if (!anyFlow) {
            const std::size_t row = bySpeed[first];
            failAtLine(shown, rows[row].line,
                       cellText(rowCells[row].flowCell) + ": every row of speed line " +
                           utils::text::quotedText(trimmed(rowCells[row].speedText)) +
                           " has a flow of 0; a speed line needs flows above 0");
        }
        first = end;
    }
    return rows;
}

}  // namespace velmok::dyno
