/*
 * Answers repeated filling queries from a four-entry memo in front of the calibrated strategy. The
 * valve train's phase offsets and switch flags are read afresh on each call and form the key
 * together with the speed, so a changed command misses and is computed anew.
 */
#include "dyno/ve_calibration_cache.hpp"

#include <bit>
#include <cstdint>
#include <utility>

namespace velmok::dyno {

namespace {

// Exact comparison, so a cached answer is only reused for the very same input.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

CachedVEStrategy::CachedVEStrategy(std::unique_ptr<core::engine::airpath::VVTAwareVEStrategy> calibrated,
                                   const core::engine::airpath::ValveTrainSystem* valveTrain)
    : calibrated_(std::move(calibrated)), valveTrain_(valveTrain) {}

// Writes the mutable entries and clock although const, so threads sharing one object must
// synchronise their calls.
double CachedVEStrategy::calculate(double rpm) const {
    const auto& v = *valveTrain_;
    for (Entry& e : entries_) {
        // Comparing bits lets a repeated identical NaN hit, while 0.0 and -0.0 occupy separate
        // entries.
        if (e.used && same(e.rpm, rpm) && same(e.intakePhaseOffset, v.intakePhaseOffset_deg) &&
            same(e.exhaustPhaseOffset, v.exhaustPhaseOffset_deg) &&
            e.externalSwitchControl == v.externalSwitchControl && e.highCamEngaged == v.highCamEngaged) {
            e.lastUse = ++useClock_;
            return e.value;
        }
    }
    const double value = calibrated_->calculate(rpm);
    // With all entries used and last uses 5, 2, 7, 4, the scan ends on the second; a free entry
    // stops it sooner.
    Entry* slot = &entries_.front();
    for (Entry& e : entries_) {
        if (!e.used) {
            slot = &e;
            break;
        }
        if (e.lastUse < slot->lastUse) slot = &e;
    }
    *slot = Entry{true, rpm, v.intakePhaseOffset_deg, v.exhaustPhaseOffset_deg, v.externalSwitchControl,
                  v.highCamEngaged, value, ++useClock_};
    return value;
}

// The clone starts with an empty memo but points to the same valve train, which must outlive both.
std::unique_ptr<core::engine::airpath::VEStrategy> CachedVEStrategy::clone() const {
    return std::make_unique<CachedVEStrategy>(
        std::make_unique<core::engine::airpath::VVTAwareVEStrategy>(*calibrated_), valveTrain_);
}

}  // namespace velmok::dyno
