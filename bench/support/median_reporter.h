#pragma once
// A console reporter that also keeps each benchmark's median, for the summary lines
// a benchmark prints after its table: the wall time, and the GUI thread's CPU time
// where the benchmark counts it as "cpu_ms" (else the CPU time Google Benchmark took).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Medians by the benchmark's function name (its name without the run settings).
    double wall_ms(const std::string& name) const { return find(median_ms_, name); }
    double cpu_ms(const std::string& name) const { return find(median_cpu_ms_, name); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const std::string& name = run.run_name.function_name;
            median_ms_[name] = run.GetAdjustedRealTime();
            const auto cpu = run.counters.find("cpu_ms");
            median_cpu_ms_[name] = cpu != run.counters.end() ? cpu->second.value : run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double find(const std::map<std::string, double>& medians, const std::string& name)
    {
        const auto it = medians.find(name);
        return it == medians.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> median_ms_;
    std::map<std::string, double> median_cpu_ms_;
};
