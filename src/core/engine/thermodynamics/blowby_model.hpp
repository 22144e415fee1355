#pragma once

#include <array>

namespace velmok::core::engine::thermodynamics {

struct BlowbyRing {
    double gapPerBoreNew;
    double gapPerBoreWorn;
    double axialWidth;  // m
    double dischargeCoefficient;
};

// Settings of the ring-pack leakage model.
struct BlowbyConfig {
    bool enabled = false;
    int mode = 1;        // 1: three rings with two land volumes; other: one effective orifice
    int ringCount = 3;   // rings used by the effective orifice (at most 3)
    std::array<BlowbyRing, 3> rings{{{0.0035, 0.008, 0.0012, 0.7},
                                     {0.004, 0.01, 0.0015, 0.65},
                                     {0.005, 0.012, 0.0025, 0.6}}};
    double wear = 0.0;                     // 0 new .. 1 worn
    double landVolume1 = 1e-6;             // m^3, between rings 1 and 2
    double landVolume2 = 1.5e-6;           // m^3, between rings 2 and 3
    double crankcasePressure = 101325.0;   // Pa
    bool dynamicCrankcase = false;
    double crankcaseVolume = 0.003;        // m^3
    double crankcaseTemperature = 380.0;   // K
    bool ventEnabled = false;
    double ventCoefficient = 2.5e-8;       // kg/(s Pa)
    double ventMaximum = 5e-4;             // kg/s
};

// Gas leaking past the rings during the closed part of one cycle.
class BlowbyModel {
public:
    BlowbyModel(const BlowbyConfig& config, double bore, double intakePressure);

    // Mass leaving the cylinder during this crank degree (kg; negative for back-flow).
    double step(double cylinderPressure, double cylinderTemperature, double intakePressure,
                double gamma, double rpm, int crankIndex);

    // Compressible orifice flow function for downstream/upstream pressure ratio r.
    static double psiCompressible(double r, double gamma);

    double cumulativeMass() const { return cumulativeMass_; }
    double peakMassFlow() const { return peakMassFlow_; }
    int peakCrankIndex() const { return peakCrankIndex_; }
    double ventedMass() const { return ventedMass_; }
    double meanCrankcasePressure() const;
    double landPressure1() const { return p1_; }
    double landPressure2() const { return p2_; }
    double crankcasePressure() const { return pcc_; }

private:
    double orifice(double area, double pUp, double tUp, double pDown, double gamma) const;
    double crankcaseUpdate(double inflow, double intakePressure, double dt);

    BlowbyConfig config_;
    double p1_;
    double p2_;
    double pcc_;
    double cumulativeMass_ = 0.0;
    double peakMassFlow_ = 0.0;
    int peakCrankIndex_ = 0;
    double ventedMass_ = 0.0;
    double pressureSum_ = 0.0;
    int stepCount_ = 0;
    double bore_;
    std::array<double, 3> area_{};
};

}  // namespace velmok::core::engine::thermodynamics
