// Remembered cycles of the detailed simulation.
//
// A sweep asks for the same operating point at the same timing again and again (the
// spark search's probes, the knock and torque queries of one sample): each cycle is
// kept with its inputs, and a later question about the same inputs is answered from it.
// A probe may stop its cycle at knock onset; such a cycle answers only whether it knocks.
// With the wall-temperature network on, no two cycles are alike and nothing is kept.

#include "core/engine/thermodynamics/detailed_cycle_simulation.hpp"

namespace velmok::core::engine::thermodynamics {

bool DetailedCycleSimulation::remembers() const {
    // The wall network carries temperatures from cycle to cycle: no two cycles are alike.
    const auto& ht = config_.enhancedHeatTransfer;
    return !(ht.model.enabled && ht.network.enabled);
}

void DetailedCycleSimulation::forgetCycles() const {
    for (auto& c : cycleMemory_) c.used = false;
    for (auto& s : searchMemory_) s.used = false;
}

void DetailedCycleSimulation::forgetSearches() const {
    for (auto& s : searchMemory_) s.used = false;
    sparkCache_.hasTiming = false;
    sparkCache_.valid = false;
}

DetailedCycleSimulation::RememberedCycle& DetailedCycleSimulation::cycleSlot(
    const CycleInputs& in, double timing, double phi) const {
    RememberedCycle* slot = &cycleMemory_[0];
    for (auto& c : cycleMemory_) {
        if (c.used && c.timing == timing && c.phi == phi && c.inputs == in) return c;
        if (!c.used || (slot->used && c.lastUse < slot->lastUse)) slot = &c;
    }
    return *slot;
}

const DetailedCycleResult& DetailedCycleSimulation::cycleAt(const CycleInputs& in, double timing,
                                                            double phi) const {
    // The wall network must see every cycle whole; nothing is remembered then.
    if (!remembers()) {
        runCycle(in, timing, phi, false, current_);
        return current_;
    }
    RememberedCycle& slot = cycleSlot(in, timing, phi);
    const bool same = slot.used && slot.timing == timing && slot.phi == phi && slot.inputs == in;
    slot.lastUse = ++memoryClock_;
    if (same && slot.complete) return slot.result;
    runCycle(in, timing, phi, false, slot.result);
    slot.inputs = in;
    slot.timing = timing;
    slot.phi = phi;
    slot.complete = true;
    slot.used = true;
    return slot.result;
}

bool DetailedCycleSimulation::knocksAt(const CycleInputs& in, double timing, double phi) const {
    if (!remembers()) {
        runCycle(in, timing, phi, false, current_);
        return current_.knockDetected;
    }
    RememberedCycle& slot = cycleSlot(in, timing, phi);
    const bool same = slot.used && slot.timing == timing && slot.phi == phi && slot.inputs == in;
    slot.lastUse = ++memoryClock_;
    // A cycle stopped at knock onset is remembered as knocking, and only for this question.
    if (same) return !slot.complete || slot.result.knockDetected;
    slot.complete = runCycle(in, timing, phi, true, slot.result);
    slot.inputs = in;
    slot.timing = timing;
    slot.phi = phi;
    slot.used = true;
    return !slot.complete || slot.result.knockDetected;
}

}  // namespace velmok::core::engine::thermodynamics
