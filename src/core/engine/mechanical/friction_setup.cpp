#include "core/engine/mechanical/friction_setup.hpp"

#include "core/engine/mechanical/friction_model.hpp"
#include "core/engine/mechanical/oil_grade_library.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmok::core::engine::thermodynamics {
namespace {

constexpr double kPsiToPa = 6894.76;
constexpr double kCelsiusToKelvin = 273.15;
// Engine oil: 860 kg/m^3 at 15 C, falling 0.62 kg/m^3 per kelvin (the thermal
// expansion of lubricating base stocks, ASTM D1250 tables).
constexpr double kOilDensityAt15C = 860.0;
constexpr double kOilDensityFallPerK = 0.62;
constexpr double kFifteenCelsius = 288.15;
const std::string kPrefix = "mechanical.detailed_friction.";

void readIfPresent(const utils::config::Config& c, const std::string& key, double& field) {
    if (auto v = c.getOptional<double>(kPrefix + key)) field = *v;
}

}  // namespace

FrictionSetup buildFrictionSetup(const utils::config::Config& c) {
    FrictionSetup s;

    if (c.get<bool>(kPrefix + "enabled", false)) {
        s.detailedEnabled = true;
        s.oilThermalFeedback = c.get<bool>(kPrefix + "oil_thermal_feedback", true);
        s.crankAngleResolved = c.get<bool>(kPrefix + "crank_angle_resolved", true);
        readIfPresent(c, "oil.A_v", s.vogelA);
        readIfPresent(c, "oil.B_v", s.vogelB);
        readIfPresent(c, "oil.C_v", s.vogelC);
        readIfPresent(c, "oil.T_ref", s.referenceOilTemp);
        readIfPresent(c, "viscosity_exponent", s.viscosityExponent);
        readIfPresent(c, "oil_mass_kg", s.oilMass);
        readIfPresent(c, "coolant_temp_K", s.coolantTemp);
        readIfPresent(c, "ring_pack_width", s.ringPackWidth);
        readIfPresent(c, "ring_tension", s.ringTension);
        s.oilTemperature = c.get<double>("thermal.oil_temperature_K", 373.15);
        s.heatIntoOil = 0.0;
        s.converged = false;
        s.oilTemperatureHeld = !s.oilThermalFeedback;
    } else {
        s.oilTemperature = 363.15;
        s.oilTemperatureHeld = true;
    }

    if (auto grade = c.getOptional<std::string>(kPrefix + "oil_grade")) {
        s.oilGrade = *grade;
        const auto& table = mechanical::OilGradeLibrary::grades();
        const auto it = table.find(mechanical::OilGradeLibrary::normaliseGrade(*grade));
        const mechanical::OilProperties props =
            it != table.end() ? it->second : mechanical::OilGradeLibrary::defaultOil();
        s.vogelA = props.A;
        s.vogelB = props.B;
        s.vogelC = props.C;
        s.referenceOilTemp = props.referenceTemp;
        // Grades differ in how thick they are when hot, so they are compared
        // against one oil: the friction law's calibration oil (the default
        // grade) at its reference temperature, which a file without a grade runs.
        const mechanical::OilProperties calibration = mechanical::OilGradeLibrary::defaultOil();
        s.referenceViscosity =
            calibration.A * std::exp(calibration.B / (calibration.referenceTemp - calibration.C));
    }

    if (c.get<bool>(kPrefix + "oil_system.enabled", false)) {
        s.oilSystemEnabled = true;
        s.oilPumpModelOn = true;
        readIfPresent(c, "oil.A_v", s.vogelA);
        readIfPresent(c, "oil.B_v", s.vogelB);
        readIfPresent(c, "oil.C_v", s.vogelC);
        auto& p = s.pumpFields;
        readIfPresent(c, "oil_system.pump.displacement_cc", p.displacementCc);
        readIfPresent(c, "oil_system.pump.drive_ratio", p.driveRatio);
        readIfPresent(c, "oil_system.pump.mechanical_efficiency", p.mechanicalEfficiency);
        readIfPresent(c, "oil_system.pump.vol_efficiency_0", p.volumetricEfficiency0);
        readIfPresent(c, "oil_system.pump.leakage_coeff", p.leakageCoeff);
        if (auto v = c.getOptional<double>(kPrefix + "oil_system.pump.relief_crack_pressure_psi"))
            p.reliefCrackPressure = *v * kPsiToPa;
        if (auto v = c.getOptional<double>(kPrefix +
                                           "oil_system.pump.relief_full_open_pressure_psi"))
            p.reliefFullOpenPressure = *v * kPsiToPa;
        readIfPresent(c, "oil_system.pump.system_resistance", p.systemResistance);
        s.thermostatEnabled = c.get<bool>(kPrefix + "oil_system.cooler_thermostat.enabled", false);
        if (s.thermostatEnabled) {
            if (auto v = c.getOptional<double>(kPrefix + "oil_system.cooler_thermostat.open_temp_C"))
                s.thermostatOpenTemp = *v + kCelsiusToKelvin;
            if (auto v =
                    c.getOptional<double>(kPrefix + "oil_system.cooler_thermostat.full_open_temp_C"))
                s.thermostatFullOpenTemp = *v + kCelsiusToKelvin;
            readIfPresent(c, "oil_system.cooler_thermostat.max_htc_W_per_K",
                          s.coolerMaxConductance);
        }
        if (c.get<std::string>(kPrefix + "oil_system.sump_type", std::string()) == "dry") {
            s.drySump = 1;
        }
        readIfPresent(c, "oil_system.windage_coeff", s.windageCoeff);
        s.pump = s.pumpFields;
    }
    return s;
}

double oilCoolingConductance(const FrictionSetup& setup, double tOil, double rpm) {
    double coolerConductance = setup.coolerConductance;
    if (setup.oilSystemEnabled && setup.thermostatEnabled) {
        if (tOil <= setup.thermostatOpenTemp) {
            coolerConductance = 0.0;
        } else if (tOil >= setup.thermostatFullOpenTemp) {
            coolerConductance = setup.coolerMaxConductance;
        } else {
            coolerConductance = setup.coolerMaxConductance * (tOil - setup.thermostatOpenTemp) /
                                (setup.thermostatFullOpenTemp - setup.thermostatOpenTemp);
        }
    }
    // The pumped oil runs through galleries and bearing housings in metal the
    // coolant holds near its own temperature, reaches the bearings and valve
    // train about that warm, and leaves them warmer by the heat it carries off,
    // dT = H / (rho c Q) (the heat balance of a pressure-fed bearing). The flow
    // through the engine is what the pump delivers less what its relief valve
    // returns straight to the sump.
    const double viscosity = tOil > setup.vogelC
                                 ? setup.vogelA * std::exp(setup.vogelB / (tOil - setup.vogelC))
                                 : std::numeric_limits<double>::max();
    const mechanical::OilSystemPower pump = mechanical::calculateOilSystemPower(setup, viscosity, rpm);
    const double flow = std::max(pump.pumpFlow - pump.reliefFlow, 0.0);
    const double density = std::max(kOilDensityAt15C - kOilDensityFallPerK * (tOil - kFifteenCelsius), 1.0);
    const double circulated = density * setup.oilSpecificHeat * flow;
    return setup.oilToCoolantConductance + coolerConductance + circulated;
}

double oilNetHeatFlow(const FrictionSetup& setup, double tOil, double engineFrictionPower, double rpm) {
    const double heatIn = engineFrictionPower * setup.frictionHeatShareToOil;
    return heatIn - oilCoolingConductance(setup, tOil, rpm) * (tOil - setup.coolantTemp);
}

}  // namespace velmok::core::engine::thermodynamics
