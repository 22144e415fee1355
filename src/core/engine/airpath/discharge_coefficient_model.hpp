#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmok::core::engine::airpath {

// Valve discharge coefficient Cd as a function of lift over valve diameter.
class DischargeCoefficientModel {
public:
    virtual ~DischargeCoefficientModel() = default;
    virtual double calculate(double liftOverDiameter) const = 0;
    virtual std::unique_ptr<DischargeCoefficientModel> clone() const = 0;
};

class ConstantCdModel final : public DischargeCoefficientModel {
public:
    explicit ConstantCdModel(double cd) : cd_(cd) {}
    double calculate(double) const override { return cd_; }
    std::unique_ptr<DischargeCoefficientModel> clone() const override;

private:
    double cd_;
};

// Smooth curve: rising line to L/D 0.05, a peak of the given Cd at L/D 0.15,
// then a slow fall towards 0.6 / 0.65 of the peak at high lift.
class EmpiricalCdModel final : public DischargeCoefficientModel {
public:
    explicit EmpiricalCdModel(double peakCd);  // peak in [0.3, 0.8]
    double calculate(double liftOverDiameter) const override;
    std::unique_ptr<DischargeCoefficientModel> clone() const override;
    double peakCd() const { return peakCd_; }

private:
    double peakCd_;
};

// Measured table, linear between points; below the first point its Cd, past
// the last its flow (L/D times Cd) is held.
class InterpolatedCdModel final : public DischargeCoefficientModel {
public:
    InterpolatedCdModel(std::vector<double> liftOverDiameter, std::vector<double> cd);
    double calculate(double liftOverDiameter) const override;
    std::unique_ptr<DischargeCoefficientModel> clone() const override;
    const std::vector<double>& liftOverDiameter() const { return ld_; }
    const std::vector<double>& cd() const { return cd_; }

private:
    std::vector<double> ld_;
    std::vector<double> cd_;
};

// Built-in cylinder-head tables (intake side).
enum class HeadType : std::int32_t {
    economy_2v = 0,
    performance_2v = 1,
    economy_4v = 2,
    performance_4v = 3,
    high_port_4v = 4,
};

std::unique_ptr<DischargeCoefficientModel> createCdModelForHeadType(HeadType type);

}  // namespace velmok::core::engine::airpath
