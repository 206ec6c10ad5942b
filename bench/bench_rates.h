// A console reporter that also records one rate counter of every run, by
// benchmark name, so a benchmark's main can print ratios to a peer library
// after the runs.
#ifndef ZELT_BENCH_BENCH_RATES_H
#define ZELT_BENCH_BENCH_RATES_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace zelt_bench {

class RateReporter : public benchmark::ConsoleReporter {
public:
    explicit RateReporter(std::string counter) : counter_(std::move(counter)) {}
    // Rate of each finished run that has the counter, by benchmark name.
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find(counter_);
            if (it != r.counters.end() && !r.error_occurred) rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::string counter_;
};

}  // namespace zelt_bench

#endif
