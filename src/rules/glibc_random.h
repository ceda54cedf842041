#pragma once

#include <cstdint>

#include "random_source.h"

// The numbers glibc's rand() gives after srand(seed): its default additive
// feedback generator (TYPE_3, 31 words of state, taps 3 and 31), seeded by
// the Park-Miller generator and stirred by 310 discarded draws.
class GlibcRandom final : public RandomSource {
public:
    explicit GlibcRandom(uint32_t seed);
    int next() override;

private:
    static constexpr int Degree = 31;
    static constexpr int Separation = 3;

    int32_t state[Degree] = {};
    // Indices of the front and rear taps into the state.
    int front = Separation;
    int rear = 0;
};
