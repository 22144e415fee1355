#include "forced_induction/turbocharger.hpp"

namespace velmok::forced_induction {

void Turbocharger::resetTransientState() {
    shaftSpeed = 0.0;
    pressureRatio = 1.0;
    compressorEfficiency = 0.6;
    turbineEfficiency = 0.7;
    wastegatePosition = 0.0;
    boostPressure_Pa = 0.0;
    exhaustTemperature_K = 800.0;
    compressorOutletTemperature_K = 300.0;
    chargeTemperature_K = 300.0;
    airMassFlow_kgps = 0.0;
    surgeState = 3;
    vanePosition = 0.5;
    currentArRatio = 0.63;
    turbine.arRatio = baseArRatio;
    wastegateController.reset();
}

}  // namespace velmok::forced_induction
