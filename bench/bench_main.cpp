// Runs the benchmarks, then prints the registered ratios of their times.
#include "ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace {

// Google Benchmark has marked a run that did not measure (an error, or a skip)
// with error_occurred in older releases and with skipped in newer ones; the
// member this one has decides which is read.
template <typename BenchmarkRun, typename = void> struct HasSkipped : std::false_type {};
template <typename BenchmarkRun>
struct HasSkipped<BenchmarkRun, std::void_t<decltype(std::declval<const BenchmarkRun&>().skipped)>>
    : std::true_type {};

template <typename BenchmarkRun> bool measured(const BenchmarkRun& run) {
    if constexpr (HasSkipped<BenchmarkRun>::value) {
        return !run.skipped;
    } else {
        return !run.error_occurred;
    }
}

// The console's report, keeping each benchmark's seconds per iteration as well.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that logs stay plain text.
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && measured(run) && run.iterations > 0) {
                secondsPerIteration[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::map<std::string, double> secondsPerIteration;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& times = reporter.secondsPerIteration;
    for (const Ratio& ratio : ratios()) {
        const auto numerator = times.find(ratio.numerator);
        const auto denominator = times.find(ratio.denominator);
        if (numerator == times.end() || denominator == times.end() || denominator->second <= 0) {
            std::printf("%s: not measured\n", ratio.label.c_str());
            continue;
        }
        std::printf("%s: %.3f\n", ratio.label.c_str(), numerator->second / denominator->second);
    }
    return 0;
}
