#pragma once

#include "dyno/forced_induction_runtime.hpp"

namespace velmok::dyno {

// Typical adiabatic efficiency of a positive-displacement blower of a kind
// (0 lobe, 1 twin-screw), where the definition gives none.
double displacementBlowerEfficiency(int kind);

// Lobe or screw blower at one operating point: the air its rotors deliver is
// what the engine takes, so the delivery against the engine's draw sets the
// manifold pressure, above or below the ambient; stores the run-time fields.
ChargeState runDisplacementBlower(forced_induction::SuperchargerModel& blower,
                                  const forced_induction::IntercoolerModel* intercooler, const BoostInputs& in);

}  // namespace velmok::dyno
