/*
 * Turns the cylinder-balance settings of a configuration document into one volumetric-efficiency
 * multiplier per cylinder. The settings are read first; the multipliers then come from an explicit
 * list or from layout-dependent deviations with seeded noise added. Differing multipliers are
 * divided by their mean, so they describe how cylinders compare and leave the average at 1. The
 * check for positive finite values comes last, on the figures handed out. No state is kept between
 * calls, so equal settings give equal multipliers.
 */
#include "dyno/dyno_engine_adapter_balance.hpp"

#include "utils/text/number_text.hpp"

#include <cmath>
#include <stdexcept>

namespace velmok::dyno {

namespace {

struct Preset {
    const char* name;
    double tolerance;
    double runner;
    double thermal;
};

constexpr Preset kQualityPresets[] = {
    {"blueprinted", 0.002, 0.003, 0.002},
    {"production", 0.01, 0.015, 0.008},
    {"worn", 0.025, 0.02, 0.015},
};

// Middle cylinders of a group sit furthest from the runner/coolant ends:
// 0 at both ends, the full amplitude in the middle.
void addParabola(std::vector<double>& d, const std::vector<int>& group, double amplitude) {
    const int k = static_cast<int>(group.size());
    // One cylinder would make c zero and the division below 0/0. Two are both ends and get
    // nothing; four get 0, 8/9, 8/9 and 0 of the amplitude.
    if (k < 2) {
        return;
    }
    const double c = (k - 1) / 2.0;
    for (int j = 0; j < k; ++j) {
        const double x = (j - c) / c;
        d[group[j]] += (1.0 - x * x) * amplitude;
    }
}

std::vector<int> indices(int n, int start, int step) {
    std::vector<int> out;
    for (int i = start; i < n; i += step) {
        out.push_back(i);
    }
    return out;
}

}  // namespace

// Later reads win: the preset replaces the defaults, and single keys replace the preset's figures.
// "worn" with a runner_variation of 0 still keeps its 0.025 tolerance and 0.015 thermal variation.
// An unknown preset name changes nothing.
CylinderBalanceSettings readCylinderBalanceSettings(const utils::config::Config& document) {
    CylinderBalanceSettings s;
    if (document.has("cylinder_balance")) {
        const std::string preset = document.get<std::string>("cylinder_balance.quality_preset", "");
        for (const Preset& p : kQualityPresets) {
            if (preset == p.name) {
                s.manufacturingTolerance = p.tolerance;
                s.runnerVariation = p.runner;
                s.thermalVariation = p.thermal;
            }
        }
        s.runnerVariation = document.get<double>("cylinder_balance.runner_variation", s.runnerVariation);
        s.thermalVariation =
            document.get<double>("cylinder_balance.thermal_variation", s.thermalVariation);
        s.manufacturingTolerance = document.get<double>("cylinder_balance.manufacturing_tolerance",
                                                        s.manufacturingTolerance);
        if (auto seed = document.getOptional<int>("cylinder_balance.tolerance_seed")) {
            s.seed = static_cast<std::uint32_t>(*seed);
        }
        if (document.has("cylinder_balance.custom_multipliers")) {
            s.explicitMultipliers =
                document.get<std::vector<double>>("cylinder_balance.custom_multipliers");
            s.hasExplicit = true;
        }
    }
    // Read last, so this list replaces custom_multipliers when both are present.
    if (document.has("cylinder_ve_variation")) {
        s.explicitMultipliers = document.get<std::vector<double>>("cylinder_ve_variation");
        s.hasExplicit = true;
    }
    return s;
}

// Hashes seed and index into a repeatable figure from -1 to 1, both ends included; seed 0 with
// cylinder 0 gives -1. The arithmetic is unsigned because it relies on wrapping at 32 bits.
double toleranceNoise(std::uint32_t seed, int cylinderIndex) {
    std::uint32_t x = seed ^ (static_cast<std::uint32_t>(cylinderIndex) * 0x9E3779B1u);
    x ^= x >> 16;
    x *= 0x045D9F3Bu;
    x ^= x >> 16;
    const double u = static_cast<double>(x) / 4294967295.0;
    return 2.0 * u - 1.0;
}

CylinderBalance computeCylinderBalance(const CylinderBalanceSettings& s, int n,
                                       const std::string& layout) {
    CylinderBalance balance;
    std::vector<double> m(static_cast<std::size_t>(n), 1.0);
    bool normalise = true;
    // A list whose length differs from the cylinder count is passed over without an error, and the
    // variation settings decide instead.
    if (s.hasExplicit && static_cast<int>(s.explicitMultipliers.size()) == n) {
        m = s.explicitMultipliers;
    } else if (n == 1) {
        normalise = false;  // a single cylinder is its own mean
    } else if (s.runnerVariation == 0.0 && s.thermalVariation == 0.0 &&
               s.manufacturingTolerance == 0.0) {
        normalise = false;
    } else {
        std::vector<double> d(static_cast<std::size_t>(n), 0.0);
        const bool banked = layout == "v" || layout == "flat";
        const std::vector<int> all = indices(n, 0, 1);
        // Cylinders alternate between banks by index: six give 0, 2, 4 and 1, 3, 5.
        const std::vector<int> bankA = indices(n, 0, 2);
        const std::vector<int> bankB = indices(n, 1, 2);
        if (s.runnerVariation != 0.0) {
            const double r = s.runnerVariation;
            // An inline four with a runner variation of 0.015 gets 0, -0.0133, -0.0133, 0, which
            // normalising turns into about 1.0067 and 0.9933. Layouts other than inline, v and
            // flat get no runner or thermal shape, only the noise.
            if (layout == "inline") {
                addParabola(d, all, -r);
            } else if (banked) {
                addParabola(d, bankA, -r);
                addParabola(d, bankB, -r);
                const double offset = (layout == "v" ? 0.3 : 0.1) * r;
                for (int i : bankA) d[i] += offset;
                for (int i : bankB) d[i] -= offset;
            }
        }
        if (s.thermalVariation != 0.0) {
            if (layout == "inline") {
                addParabola(d, all, -s.thermalVariation);
            } else if (banked) {
                addParabola(d, bankA, -s.thermalVariation);
                addParabola(d, bankB, -s.thermalVariation);
            }
        }
        if (s.manufacturingTolerance != 0.0) {
            for (int i = 0; i < n; ++i) {
                d[i] += toleranceNoise(s.seed, i) * s.manufacturingTolerance;
            }
        }
        for (int i = 0; i < n; ++i) {
            m[i] = 1.0 + d[i];
        }
    }
    if (normalise) {
        double mean = 0.0;
        for (double v : m) mean += v;
        mean /= n;
        // Dividing by a negative mean would turn a list of -1, -1 into valid-looking ones. Left
        // undivided, such values reach the check below and are refused.
        if (mean > 0.0) {
            for (double& v : m) v /= mean;
        }
    }
    for (int i = 0; i < n; ++i) {
        // Written as a negated condition so that NaN is refused too.
        if (!(std::isfinite(m[i]) && m[i] > 0.0)) {
            throw std::invalid_argument(
                "DynoEngineAdapter: cylinder balance gives cylinder " + std::to_string(i + 1) +
                " a volumetric-efficiency multiplier of " + utils::sixDecimalText(m[i]) +
                "; every multiplier must be a positive finite number");
        }
    }
    balance.multipliers = std::move(m);
    balance.sum = 0.0;
    balance.uniform = true;
    for (double v : balance.multipliers) {
        balance.sum += v;
        // An exact comparison, made after normalising: a list of 2, 2, 2, 2 counts as uniform.
        if (v != 1.0) balance.uniform = false;
    }
    return balance;
}

}  // namespace velmok::dyno
