#pragma once

// The loaders under test read files, so each input is written to one scratch
// file per process first.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace velmok::fuzz {

inline const std::string& scratchPath(const char* suffix) {
    static const std::string path = "/tmp/velmok_fuzz_" + std::to_string(::getpid()) + suffix;
    return path;
}

inline const std::string& writeInput(const uint8_t* data, size_t size, const char* suffix) {
    const std::string& path = scratchPath(suffix);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace velmok::fuzz
