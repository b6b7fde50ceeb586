// Each figure of the benchmarks is the median of individual runs, with their spread: a benchmark
// declared through IndividualRuns times one run per repetition, and reports for its time and each
// counter the median, the lowest, the highest, and the 10th and 90th percentiles.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

inline double Percentile(std::vector<double> Values, double Fraction) {
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    const double At = Fraction * double(Values.size() - 1);
    const auto Below = static_cast<std::size_t>(std::floor(At));
    const std::size_t Above = std::min(Below + 1, Values.size() - 1);
    return Values[Below] + (Values[Above] - Values[Below]) * (At - double(Below));
}

inline benchmark::internal::Benchmark* IndividualRuns(benchmark::internal::Benchmark* Bench,
                                                      int Runs, bool ManualTime = true) {
    if (ManualTime) Bench->UseManualTime();
    return Bench->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(Runs)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return Percentile(v, 0); })
        ->ComputeStatistics("p10", [](const std::vector<double>& v) { return Percentile(v, 0.1); })
        ->ComputeStatistics("p90", [](const std::vector<double>& v) { return Percentile(v, 0.9); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return Percentile(v, 1); });
}
