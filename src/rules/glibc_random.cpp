#include "glibc_random.h"

GlibcRandom::GlibcRandom(uint32_t seed) {
    // glibc keeps the seed in signed 32-bit words; 0 would leave the state all zero.
    int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
    state[0] = word;
    for (int i = 1; i < Degree; ++i) {
        // 16807 * word mod (2^31 - 1) by Schrage's method, as glibc computes it.
        const int32_t hi = word / 127773;
        const int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) {
            word += 2147483647;
        }
        state[i] = word;
    }
    for (int i = 0; i < 10 * Degree; ++i) {
        next();
    }
}

int GlibcRandom::next() {
    // The sum wraps modulo 2^32; the least random bit is dropped.
    const uint32_t sum = static_cast<uint32_t>(state[front]) + static_cast<uint32_t>(state[rear]);
    state[front] = static_cast<int32_t>(sum);
    front = front + 1 == Degree ? 0 : front + 1;
    rear = rear + 1 == Degree ? 0 : rear + 1;
    return static_cast<int>(sum >> 1);
}
