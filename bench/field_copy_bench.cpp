// Showing the field against the floor for moving its pixels: a memcpy of the
// same rows from the ring's picture into the window.
#include "c_library_random.h"
#include "ratios.h"
#include "tunnel.h"

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_surfaces.h"

namespace {

void BM_FieldRowsMemcpy(benchmark::State& state) {
    SurfacePtr screen = makeWindowSurface();
    CLibraryRandom random;
    Tunnel tunnel(screen.get(), random, FieldWidth, FieldHeight);
    const SDL_Rect rect = windowFieldRect();
    const auto* source = static_cast<const unsigned char*>(tunnel.surface->pixels);
    auto* target = static_cast<unsigned char*>(screen->pixels);
    const size_t rowBytes = static_cast<size_t>(FieldWidth) * screen->format->BytesPerPixel;
    for (auto _ : state) {
        for (int y = 0; y < FieldHeight; ++y) {
            std::memcpy(target + (rect.y + y) * screen->pitch +
                            rect.x * screen->format->BytesPerPixel,
                        source + y * tunnel.surface->pitch, rowBytes);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FieldRowsMemcpy);

// BM_RingBlit and BM_RingBlitWrapped are the tunnel's blitTo of the field,
// whole and split at the ring's end.
const bool ratiosAdded = addRatio("field blitTo / memcpy of its rows (aim <= 1.5)", "BM_RingBlit",
                                  "BM_FieldRowsMemcpy") &&
                         addRatio("wrapped field blitTo / memcpy of its rows (aim <= 1.5)",
                                  "BM_RingBlitWrapped", "BM_FieldRowsMemcpy");

} // namespace
