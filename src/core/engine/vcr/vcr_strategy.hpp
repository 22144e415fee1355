#pragma once

#include <algorithm>
#include <memory>
#include <string>

namespace velmok::core::engine::vcr {

// A rule that picks the compression ratio an engine with variable compression
// should run at one operating point.
class VcrStrategy {
public:
    virtual ~VcrStrategy() = default;
    // rpm, load fraction (1 = full load), knock figure (the cycle model passes 0).
    virtual double computeTargetCR(double rpm, double load, double knock) = 0;
    virtual std::string name() const = 0;
    // Forgets what earlier cycles taught it (the state at the start of a run).
    virtual void restart() {}
};

class FixedCrStrategy final : public VcrStrategy {
public:
    explicit FixedCrStrategy(double targetCr) : target_(targetCr) {}
    double computeTargetCR(double rpm, double load, double knock) override;
    std::string name() const override { return "Fixed"; }

private:
    double target_;
};

// High ratio at light load (best efficiency), low ratio at full load (knock
// margin), blended by a half cosine over a band of +-0.25 load around the
// transition load.
class LoadMapStrategy final : public VcrStrategy {
public:
    LoadMapStrategy(double lowLoadCr, double highLoadCr, double transitionLoad, double minCr,
                    double maxCr);
    double computeTargetCR(double rpm, double load, double knock) override;
    std::string name() const override { return "LoadMap"; }

private:
    double clampRatio(double ratio) const;

    double lowLoadCr_;
    double highLoadCr_;
    double transitionLoad_;
    double minCr_;
    double maxCr_;
};

// Lowers the inner strategy's ratio by an offset that grows with each knocking
// cycle and recovers slowly in clean ones; the offset never raises the ratio,
// and it stops growing where the ratio reaches its minimum, so that recovery
// starts with the first clean cycle.
class KnockReactiveStrategy final : public VcrStrategy {
public:
    KnockReactiveStrategy(std::unique_ptr<VcrStrategy> inner, double knockStep,
                          double recoveryRate, double minCr, double maxCr);
    double computeTargetCR(double rpm, double load, double knock) override;
    std::string name() const override { return "KnockReactive"; }

    // Called once per detailed cycle with that cycle's knock verdict, after the
    // computeTargetCR of that cycle.
    void updateAfterCycle(bool knocked);
    double offset() const { return offset_; }
    // Places the offset (never above 0) where a controller held at one point settles.
    void setOffset(double offset) { offset_ = std::min(offset, 0.0); }
    double knockStep() const { return knockStep_; }
    double recoveryRate() const { return recoveryRate_; }
    void restart() override { offset_ = 0.0; }

private:
    std::unique_ptr<VcrStrategy> inner_;
    double offset_ = 0.0;
    double lastBase_;  // the inner strategy's ratio at the last computeTargetCR
    double knockStep_;
    double recoveryRate_;
    double minCr_;
    double maxCr_;
};

}  // namespace velmok::core::engine::vcr
