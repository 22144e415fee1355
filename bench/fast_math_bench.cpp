/*
 * Times table-based exp and pow against the standard library's, in pairs. Both halves of a pair
 * run over the same arguments from sweep, so their rates can be compared directly. The arguments
 * are built before the timed loop, and each result goes through DoNotOptimize, without which the
 * compiler could drop the calls.
 */
#include "core/math/fast_math_tables.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using velmok::core::math::FastMathTables;

// Arguments spread over the tables' ranges, the same for the fast and exact versions.
std::vector<double> sweep(double lo, double hi, int n) {
    // Needs n of at least 2, since the last step divides by n - 1. With n = 4096 over -9.5 to 9.5,
    // i = 1 gives -9.5 + 19 * 617 / 4095, about -6.64.
    std::vector<double> xs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A stride coprime with n visits the range out of order, as a cycle does not.
        xs[static_cast<std::size_t>(i)] = lo + (hi - lo) * ((i * 617) % n) / (n - 1);
    }
    return xs;
}

// A power of two shares no factor with the odd stride 617, so each grid point is used exactly
// once. The largest product, 4095 * 617 = 2526615, fits an int; beyond about 3.4 million points it
// would overflow.
constexpr int kPoints = 4096;

void BM_FastExp(benchmark::State& state) {
    // Fetched ahead of the loop, so any work done on first use stays out of the timing.
    const FastMathTables& t = FastMathTables::instance();
    const auto xs = sweep(-9.5, 9.5, kPoints);
    for (auto _ : state) {
        for (double x : xs) {
            benchmark::DoNotOptimize(t.exp(x));
        }
    }
    // One iteration is a whole pass of 4096 calls, so this makes the reported rate one of single
    // calls.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FastExp);

void BM_StdExp(benchmark::State& state) {
    const auto xs = sweep(-9.5, 9.5, kPoints);
    for (auto _ : state) {
        for (double x : xs) {
            benchmark::DoNotOptimize(std::exp(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_StdExp);

// Exponent -0.55 over [200, 4000]: the dedicated table.
void BM_FastPowDedicated(benchmark::State& state) {
    const FastMathTables& t = FastMathTables::instance();
    const auto xs = sweep(200.0, 4000.0, kPoints);
    for (auto _ : state) {
        for (double x : xs) {
            benchmark::DoNotOptimize(t.pow(x, -0.55));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FastPowDedicated);

// Range and exponent must stay equal to those of BM_FastPowDedicated, or the pair no longer
// measures the same work.
void BM_StdPowDedicated(benchmark::State& state) {
    const auto xs = sweep(200.0, 4000.0, kPoints);
    for (auto _ : state) {
        for (double x : xs) {
            benchmark::DoNotOptimize(std::pow(x, -0.55));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_StdPowDedicated);

// A general exponent (1.35 on bases 0.1 to 50): logarithm and exponential tables.
void BM_FastPowGeneral(benchmark::State& state) {
    const FastMathTables& t = FastMathTables::instance();
    const auto xs = sweep(0.1, 50.0, kPoints);
    for (auto _ : state) {
        for (double x : xs) {
            benchmark::DoNotOptimize(t.pow(x, 1.35));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FastPowGeneral);

void BM_StdPowGeneral(benchmark::State& state) {
    const auto xs = sweep(0.1, 50.0, kPoints);
    for (auto _ : state) {
        for (double x : xs) {
            benchmark::DoNotOptimize(std::pow(x, 1.35));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_StdPowGeneral);

}  // namespace
