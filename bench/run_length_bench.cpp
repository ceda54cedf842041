// A tick early in a run against one past tick 4000: the cost of a tick must
// not grow with the run.
#include "c_library_random.h"
#include "ratios.h"
#include "tunnel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench_surfaces.h"

namespace {

// Ticks flown from one start before the tunnel is set up afresh. Every
// start leaves the worm over the ring's straight initial columns for 171
// ticks, whatever terrain the ticks generate meanwhile.
constexpr int TicksPerStart = 160;

// A run that has reached tick `start`: the counter, and the opening narrowed
// by every tick before it that was a multiple of 128, as the run's own ticks
// would have left them. The worm starts mid-field in the straight opening.
std::unique_ptr<Tunnel> runAt(SDL_Surface* screen, RandomSource& random, uint32_t start) {
    auto tunnel = std::make_unique<Tunnel>(screen, random, FieldWidth, FieldHeight);
    tunnel->rules.counter = start;
    tunnel->rules.gap -= 2 * static_cast<int>((start + 127) / 128);
    return tunnel;
}

// Hovers around the middle row of the straight opening.
bool hover(const Tunnel& tunnel) {
    return tunnel.rules.wormY + 8.0f * tunnel.rules.velocity > static_cast<float>(FieldHeight / 2);
}

void tickFrom(benchmark::State& state, uint32_t start) {
    SurfacePtr screen = makeWindowSurface();
    std::srand(1);
    CLibraryRandom random;
    std::unique_ptr<Tunnel> tunnel = runAt(screen.get(), random, start);
    int ticks = 0;
    for (auto _ : state) {
        if (tunnel->tick(hover(*tunnel)) != 0) {
            state.SkipWithError("the worm crashed in the straight opening");
            break;
        }
        if (++ticks == TicksPerStart) {
            state.PauseTiming();
            tunnel = runAt(screen.get(), random, start);
            ticks = 0;
            state.ResumeTiming();
        }
    }
}

void BM_TickEarlyInRun(benchmark::State& state) {
    tickFrom(state, 0);
}
BENCHMARK(BM_TickEarlyInRun);

void BM_TickPastTick4000(benchmark::State& state) {
    tickFrom(state, 4000);
}
BENCHMARK(BM_TickPastTick4000);

const bool ratiosAdded = addRatio("tick past tick 4000 / tick early in a run (aim 0.9 to 1.1)",
                                  "BM_TickPastTick4000", "BM_TickEarlyInRun");

} // namespace
