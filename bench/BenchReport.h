#pragma once
// The benchmarks' report: Google Benchmark's console report, which also
// keeps the time per iteration of every run, and the ratios of two runs'
// times printed after it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() *
                (run.time_unit == benchmark::kMillisecond       ? 1e6
                     : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }

    /// Prints the time of the run `ours` over that of `bare`, and the goal
    /// when it is above 0; with --benchmark_repetitions the medians are
    /// compared. Nothing when either did not run.
    void PrintRatio(const std::string& ours, const std::string& bare, double goal) const
    {
        const auto a = find(ours);
        const auto b = find(bare);
        if (a == m_nanoseconds.end() || b == m_nanoseconds.end())
            return;
        if (goal > 0)
            std::printf("%s / %s = %.2f (goal within %.1f)\n", ours.c_str(), bare.c_str(),
                        a->second / b->second, goal);
        else
            std::printf("%s / %s = %.2f\n", ours.c_str(), bare.c_str(), a->second / b->second);
    }

private:
    std::map<std::string, double>::const_iterator find(const std::string& name) const
    {
        const auto median = m_nanoseconds.find(name + "_median");
        return median != m_nanoseconds.end() ? median : m_nanoseconds.find(name);
    }

    std::map<std::string, double> m_nanoseconds;
};

}  // namespace bench
