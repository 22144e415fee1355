#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmok::dyno {

// One data row of a compressor-map file: the speed line it belongs to, then
// corrected mass flow, pressure ratio and isentropic efficiency.
struct CompressorMapRow {
    double speed = 0.0;
    double flow = 0.0;
    double pressureRatio = 0.0;
    double efficiency = 0.0;
    int line = 0;  // 1-based line number in the file
};

// Start of every compressor-map failure message; the adapter's set-up lets
// errors carrying it end the run instead of falling back to no boost.
inline constexpr const char* kCompressorMapErrorPrefix = "Required compressor map could not be loaded: ";

// A compressor-map failure. what() is the whole sentence (prefix, file, reason);
// reason() is only what is wrong with the file ("does not exist", "is a folder",
// "line 3: cell 2 ('x') is not a finite number", ...), for callers that name
// the file themselves.
class CompressorMapError : public std::runtime_error {
public:
    CompressorMapError(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// How a failure names the file: as configured, followed by the path it was
// found at when that differs.
std::string shownCompressorMapPath(const std::filesystem::path& file, const std::string& configuredPath);

// Where a configured map path points: an absolute path as given; a relative
// one beside the engine configuration file first (when its folder is known),
// then in the working directory. Returns the first candidate that exists, or
// the path as configured when none does.
std::filesystem::path resolveCompressorMapPath(const std::string& configuredPath,
                                               const std::filesystem::path& configurationFolder);

// Reads comma-separated rows. A first line with a cell that is not a number
// is a header and skipped; blank lines are skipped; numbers
// after the fourth on a row are ignored. A missing or unreadable file, a file
// without data rows, a cell that is not a finite number, a row with fewer than
// four numbers, or a value no compressor has (a shaft speed not above 0, a
// flow below 0, a pressure ratio below 1, an efficiency outside (0, 1], a
// speed line whose flows are all 0) throws CompressorMapError starting with
// kCompressorMapErrorPrefix and naming the file (and the line and cell).
std::vector<CompressorMapRow> readCompressorMapRows(const std::filesystem::path& file,
                                                    const std::string& configuredPath);

}  // namespace velmok::dyno
