#pragma once

#include <string>
#include <vector>

namespace velmok::core::engine::mechanical {

struct PowerCurvePoint {
    double rpm = 0.0;
    double power = 0.0;  // W
};

struct PowerSteeringConfig {
    bool enabled = true;
    double basePower = 300.0;       // W
    double rpmCoefficient = 0.0;    // W per rpm
    std::string type = "hydraulic"; // "hydraulic", "electric" or "none"
    std::vector<PowerCurvePoint> powerCurve;
};

struct AccessoryConfig {
    bool enabled = false;
    double alternatorBasePower = 300.0;       // W
    double alternatorRpmCoefficient = 0.05;   // W per rpm of the alternator shaft
    double alternatorElectricalLoad = 500.0;  // W
    double alternatorEfficiency = 0.6;
    double alternatorDriveRatio = 2.5;
    std::vector<PowerCurvePoint> alternatorCurve;
    double waterPumpCoefficient = 2e-10;
    double waterPumpDriveRatio = 1.0;
    std::vector<PowerCurvePoint> waterPumpCurve;
    PowerSteeringConfig powerSteering;
    bool acEnabled = false;
    double acPower = 3000.0;  // W
    double acDriveRatio = 1.5;
    double acRpmExponent = 0.7;
    double acReferenceRpm = 3000.0;
    std::vector<PowerCurvePoint> acCurve;
    std::string coolingFanType = "electric";
    double coolingFanPower = 0.0;  // W
    double coolingFanCoefficient = 1e-11;
    std::vector<PowerCurvePoint> coolingFanCurve;
};

// Power drawn from the crankshaft by belt-driven and electric accessories.
class AccessoryLoadModel {
public:
    AccessoryLoadModel() : AccessoryLoadModel(AccessoryConfig{}) {}
    explicit AccessoryLoadModel(AccessoryConfig config);

    const AccessoryConfig& config() const { return config_; }
    bool enabled() const { return config_.enabled; }

    // Linear lookup, clamped at the ends; -1 when the curve has fewer than two points.
    static double interpolateCurve(const std::vector<PowerCurvePoint>& curve, double rpm);

    double alternatorPower(double rpm) const;
    double waterPumpPower(double rpm) const;
    double powerSteeringPower(double rpm) const;
    double acCompressorPower(double rpm) const;
    double coolingFanPower(double rpm) const;
    // Sum of the five, W for the whole engine.
    double totalPower(double rpm) const;

private:
    AccessoryConfig config_;
};

}  // namespace velmok::core::engine::mechanical
