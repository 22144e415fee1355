#pragma once

#include "utils/units/quantity.hpp"

namespace velmok::core::engine::thermodynamics {

// Slider-crank volumes of one cylinder. Inputs are checked; a value that is not
// a finite number is refused like an out-of-range one (std::invalid_argument).
class EngineGeometry {
public:
    using Length = utils::units::Length;
    using Volume = utils::units::Volume;
    using Angle = utils::units::Angle;

    // pi/4 * bore^2 * stroke.
    static Volume calculateSweptVolume(Length bore, Length stroke);

    // Clearance volume plus the piston's travel from top dead centre (crank
    // angle 0) times the bore area.
    static Volume calculateCylinderVolume(Angle crankAngle, Volume clearanceVolume, Length bore,
                                          Length stroke, Length rodLength);
};

}  // namespace velmok::core::engine::thermodynamics
