#include "musl_random.h"

// srand keeps seed - 1, computed in 32 bits, so that the first draw after
// srand(1) equals the first one without srand.
MuslRandom::MuslRandom(uint32_t seed) : state(static_cast<uint32_t>(seed - 1u)) {}

int MuslRandom::next() {
    state = 6364136223846793005ULL * state + 1;
    return static_cast<int>(state >> 33);
}
