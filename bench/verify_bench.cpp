// The verifier against the game: one run replayed from its record by
// verifyRun (reading the record, building the rules, every tick) against
// the same run's ticks in the game's Tunnel, which paints as well; and the
// records the verifier gets through per second on one core.
#include "autopilot_run.h"
#include "c_library_random.h"
#include "ratios.h"
#include "run_verifier.h"
#include "tunnel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_surfaces.h"

namespace {

// The longest run the autopilot flies on glibc's rand among seeds 1 to 200
// (2484 ticks): later in a run the opening is too narrow for the ceiling's
// turns, so no steering reaches the last possible tick, 4651; the time of a
// run that long is given as ticks per second and as the time for 4652 ticks.
constexpr uint32_t LongSeed = 177;

const RunRecord& longRun() {
    static const RunRecord run = flyAutopilotRun(Generator::Glibc, LongSeed, 0);
    return run;
}

// Ticks per second, and for a long run the time the most ticks any run can
// have would take at that rate.
void countTicks(benchmark::State& state, size_t ticksPerRun) {
    const double ticks = static_cast<double>(ticksPerRun) * static_cast<double>(state.iterations());
    state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    if (ticksPerRun > 1000) {
        state.counters["s/4652 ticks"] = benchmark::Counter(
            ticks / MaxRunTicks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

void BM_GameTicksLongRun(benchmark::State& state) {
    const RunRecord& run = longRun();
    SurfacePtr screen = makeWindowSurface();
    for (auto _ : state) {
        state.PauseTiming();
        std::srand(run.seed);
        CLibraryRandom random;
        Tunnel tunnel(screen.get(), random, FieldWidth, FieldHeight);
        state.ResumeTiming();
        uint32_t score = 0;
        for (const bool thrust : run.thrust) {
            score = tunnel.tick(thrust);
        }
        benchmark::DoNotOptimize(score);
        if (score + 1 != run.thrust.size()) {
            state.SkipWithError("the game's run differs from the record");
            break;
        }
    }
    countTicks(state, run.thrust.size());
}
BENCHMARK(BM_GameTicksLongRun);

void verifyRecord(benchmark::State& state, const RunRecord& run) {
    const std::vector<uint8_t> bytes = encodeRun(run);
    for (auto _ : state) {
        RunVerdict verdict = verifyRun(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(verdict.score);
        if (!verdict.valid) {
            state.SkipWithError(verdict.reason.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    countTicks(state, run.thrust.size());
}

void BM_VerifyLongRun(benchmark::State& state) {
    verifyRecord(state, longRun());
}
BENCHMARK(BM_VerifyLongRun);

// The shortest kind of run: thrust held from the start, into the ceiling.
void BM_VerifyShortRun(benchmark::State& state) {
    static const RunRecord run = flyAutopilotRun(Generator::Musl, 1, 0, 0);
    verifyRecord(state, run);
}
BENCHMARK(BM_VerifyShortRun);

// A refusal by the header alone: a record claiming four billion ticks.
void BM_RefuseHugeClaim(benchmark::State& state) {
    std::vector<uint8_t> bytes = encodeRun(longRun());
    bytes[20] = bytes[21] = bytes[22] = bytes[23] = 0xFF;
    for (auto _ : state) {
        RunVerdict verdict = verifyRun(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(verdict.valid);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefuseHugeClaim);

const bool ratiosAdded =
    addRatio("verifying a long run / its ticks in the game (aim below 1)", "BM_VerifyLongRun",
             "BM_GameTicksLongRun") &&
    addRatio("verifying a 31-tick run / a 2484-tick run", "BM_VerifyShortRun", "BM_VerifyLongRun");

} // namespace
