#include "dyno/result_caveats.hpp"

namespace velmok::dyno {

std::vector<std::string> resultCaveats(bool diesel) {
    if (diesel) {
        return {core::engine::kDieselIndicativeCaveat};
    }
    return {};
}

}  // namespace velmok::dyno
