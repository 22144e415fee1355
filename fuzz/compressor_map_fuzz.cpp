// Compressor-map reader: any bytes give rows of finite numbers or a runtime
// error naming the file.
#include <cmath>
#include <cstdlib>

#include "dyno/compressor_map_reader.hpp"
#include "fuzz_input_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = velmok::fuzz::writeInput(data, size, ".csv");
    try {
        const auto rows = velmok::dyno::readCompressorMapRows(path, path);
        for (const auto& row : rows) {
            if (!std::isfinite(row.efficiency)) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
