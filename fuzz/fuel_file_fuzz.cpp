// Fuel-properties file reader: any bytes give a fuel or a standard exception.
#include "fuzz_input_file.hpp"
#include "systems/fuel/fuel_properties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = velmok::fuzz::writeInput(data, size, ".json");
    try {
        (void)velmok::systems::fuel::FuelProperties::fromFile(path);
    } catch (const std::exception&) {
    }
    return 0;
}
