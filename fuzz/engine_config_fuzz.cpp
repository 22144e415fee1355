// Engine configuration loader with the key schema and engine rules: any bytes
// end in a valid definition or a ConfigException, never a crash or another error.
#include <cstdlib>
#include <cstdio>

#include "core/engine/config/engine_config.hpp"
#include "fuzz_input_file.hpp"
#include "utils/config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = velmok::fuzz::writeInput(data, size, ".json");
    try {
        velmok::core::engine::EngineConfig engine(velmok::utils::config::Config::fromFile(path));
        (void)engine.getRedlineSpeed();
    } catch (const velmok::utils::config::ConfigException&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "loader threw something other than ConfigException: %s\n", e.what());
        std::abort();
    }
    return 0;
}
