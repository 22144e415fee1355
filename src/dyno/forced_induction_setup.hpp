#pragma once

#include "forced_induction/intercooler_model.hpp"
#include "forced_induction/supercharger_model.hpp"
#include "forced_induction/turbocharger.hpp"
#include "utils/config/config.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmok::dyno {

// Start of the sentence that reports boost hardware refused at set-up.
inline constexpr const char* kForcedInductionFailedPrefix = "Forced induction init failed: ";
// How a run that goes on without the refused hardware ends that sentence.
inline constexpr const char* kRunsNaturallyAspiratedSuffix = " - the engine runs naturally aspirated";

// Boost hardware built from the "forced_induction" section.
struct ForcedInductionHardware {
    std::unique_ptr<forced_induction::Turbocharger> turbocharger;
    std::unique_ptr<forced_induction::SuperchargerModel> supercharger;
    std::unique_ptr<forced_induction::IntercoolerModel> intercooler;
    bool active = false;
    // The logged sentence when the hardware was refused and the engine left
    // naturally aspirated; empty otherwise.
    std::string failure;
};

// Reads the section. Invalid hardware figures are logged ("Forced induction
// init failed: ...") and leave the engine naturally aspirated. Two errors end
// the run instead: a turbocharger count below 1 (std::invalid_argument) and a
// configured compressor map that cannot be read or used (CompressorMapError
// starting "Required compressor map could not be loaded: "). A relative map path is
// looked up beside the configuration file (`configurationFolder`, may be
// empty) first, then in the working directory.
ForcedInductionHardware setUpForcedInduction(const utils::config::Config& document,
                                             const std::filesystem::path& configurationFolder);

// What keeps a map from being used for a run: fewer than two speed lines, or
// a speed line of one point (the row reader itself accepts both).
std::optional<std::string> compressorMapShortfall(const forced_induction::CompressorMap& map);

// Builds a compressor map from a file (see readCompressorMapRows) and refuses
// one with a shortfall the same way (CompressorMapError). Inside a
// CompressorMapRunScope a file read before is not read again.
std::shared_ptr<const forced_induction::CompressorMap> loadCompressorMap(
    const std::string& configuredPath, const std::filesystem::path& configurationFolder);

// While one lives, a run's compressor map is read and parsed once: the load
// check and the engine set-up share the parsed map instead of reading a map
// of up to the read limit three times. A file is the same while its real
// path, device, inode, size and change times are; one changed meanwhile is
// read again. Scopes nest (a run inside a command-line invocation); the maps
// are let go when the outermost ends, so nothing is kept between runs.
class CompressorMapRunScope {
public:
    CompressorMapRunScope();
    ~CompressorMapRunScope();
    CompressorMapRunScope(const CompressorMapRunScope&) = delete;
    CompressorMapRunScope& operator=(const CompressorMapRunScope&) = delete;
};

}  // namespace velmok::dyno
