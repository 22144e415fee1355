#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmok::utils::text {

// Byte-wise Levenshtein distance: the fewest single-byte insertions, deletions
// and substitutions that turn one text into the other.
std::size_t editDistance(std::string_view a, std::string_view b);

// Finds the name a misspelt one was most likely meant to be: feed it every
// accepted name in turn (the first of equally close ones is kept), then ask
// for the result, which is empty when none is within max(3, length / 4)
// edits of the misspelt name.
class NearMiss {
public:
    explicit NearMiss(std::string_view misspelt) : misspelt_(misspelt) {}
    void consider(std::string_view candidate);
    std::string best() const;

private:
    std::string_view misspelt_;
    std::string_view best_;
    std::size_t bestDistance_ = static_cast<std::size_t>(-1);
};

}  // namespace velmok::utils::text
