/*
 * Turns configuration settings into an accessory configuration, starting from the struct's
 * defaults and overwriting only the fields whose keys are present. Values are copied as read;
 * limiting them is left to the AccessoryLoadModel constructor.
 */
#include "core/engine/mechanical/build_accessory_config.hpp"

#include <string>

namespace velmok::core::engine::thermodynamics {
namespace {

const std::string kPrefix = "mechanical.accessories.";

// T is deduced from the field, so the field's declared type decides which type is requested from
// the configuration. An absent key leaves the default in place.
template <typename T>
void read(const utils::config::Config& c, const char* key, T& field) {
    if (auto v = c.getOptional<T>(kPrefix + key)) field = *v;
}

}  // namespace

mechanical::AccessoryConfig buildAccessoryConfig(const utils::config::Config& c) {
    mechanical::AccessoryConfig a;
    // Without the switch the result is the plain defaults with enabled false, whatever other
    // accessory keys exist.
    if (!c.get<bool>(kPrefix + "enabled", false)) return a;
    a.enabled = true;
    read(c, "alternator.base_power_W", a.alternatorBasePower);
    read(c, "alternator.rpm_coefficient", a.alternatorRpmCoefficient);
    read(c, "alternator.electrical_load_W", a.alternatorElectricalLoad);
    read(c, "alternator.efficiency", a.alternatorEfficiency);
    read(c, "alternator.drive_ratio", a.alternatorDriveRatio);
    read(c, "water_pump.coefficient", a.waterPumpCoefficient);
    read(c, "water_pump.drive_ratio", a.waterPumpDriveRatio);
    read(c, "power_steering.enabled", a.powerSteering.enabled);
    read(c, "power_steering.base_power_W", a.powerSteering.basePower);
    read(c, "power_steering.rpm_coefficient", a.powerSteering.rpmCoefficient);
    read(c, "power_steering.type", a.powerSteering.type);
    read(c, "ac_compressor.enabled", a.acEnabled);
    read(c, "ac_compressor.power_W", a.acPower);
    read(c, "ac_compressor.drive_ratio", a.acDriveRatio);
    read(c, "ac_compressor.rpm_exponent", a.acRpmExponent);
    read(c, "ac_compressor.reference_rpm", a.acReferenceRpm);
    read(c, "cooling_fan.type", a.coolingFanType);
    read(c, "cooling_fan.power_W", a.coolingFanPower);
    read(c, "cooling_fan.coefficient", a.coolingFanCoefficient);
    // No power curve is filled in here, so a model built from this result uses its formulas.
    return a;
}

}  // namespace velmok::core::engine::thermodynamics
