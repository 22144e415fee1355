#pragma once

#include "dyno/forced_induction_runtime.hpp"

namespace velmok::dyno {

// Centrifugal blower at one operating point: its impeller makes the pressure
// ratio of its speed (and, with a map, of the flow), and passes the air the
// engine takes at the manifold's state, at most its rated flow where it has
// one and no map. Stores the run-time fields.
ChargeState runImpellerBlower(forced_induction::SuperchargerModel& blower,
                              const forced_induction::IntercoolerModel* intercooler, const BoostInputs& in);

}  // namespace velmok::dyno
