/*
 * Measures how far a misspelt name lies from each candidate offered, keeping only the nearest one
 * and its distance until the result is asked for.
 */
#include "utils/text/near_miss.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace velmok::utils::text {

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    // Row i needs only row i - 1, so two rows swapped each round replace the full table.
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t subst = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, subst});
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

void NearMiss::consider(std::string_view candidate) {
    const std::size_t d = editDistance(misspelt_, candidate);
    if (d < bestDistance_) {
        bestDistance_ = d;
        best_ = candidate;
    }
}

std::string NearMiss::best() const {
    // A 24-byte name allows 6 edits, an 8-byte one 3.
    const std::size_t limit = std::max<std::size_t>(3, misspelt_.size() / 4);
    return bestDistance_ <= limit ? std::string(best_) : std::string();
}

}  // namespace velmok::utils::text
