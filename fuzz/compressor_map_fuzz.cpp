// Compressor-map reader: any bytes give rows of values a compressor can have
// or a runtime error naming the file.
#include <cmath>
#include <cstdlib>

#include "dyno/compressor_map_reader.hpp"
#include "fuzz_input_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = velmok::fuzz::writeInput(data, size, ".csv");
    try {
        const auto rows = velmok::dyno::readCompressorMapRows(path, path);
        for (const auto& row : rows) {
            if (!(row.speed > 0.0 && row.flow >= 0.0 && row.pressureRatio >= 1.0 && row.efficiency > 0.0 &&
                  row.efficiency <= 1.0 && std::isfinite(row.speed + row.flow + row.pressureRatio))) {
                std::abort();
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
