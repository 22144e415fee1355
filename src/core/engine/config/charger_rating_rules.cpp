// A centrifugal supercharger's rating: the inlet air it passes at most and
// the boost it is rated at. Zero or less would be a unit that passes nothing.
#include "core/engine/config/bound_check.hpp"
#include "core/engine/config/engine_config.hpp"

namespace velmok::core::engine {

void EngineConfig::validateSuperchargerRating() const {
    using rules::Bound;
    using rules::kUnbounded;
    static constexpr Bound kRating[] = {
        {"forced_induction.supercharger.rated_flow_cfm", 0.0, false, kUnbounded, false, " cfm"},
        {"forced_induction.supercharger.rated_boost_psi", 0.0, false, kUnbounded, false, " psi"},
    };
    for (const auto& b : kRating) {
        if (findKey(b.key) != nullptr) rules::checkBound(b, get<double>(b.key));
    }
}

}  // namespace velmok::core::engine
