#pragma once

#include <cstdint>

#include "random_source.h"

// The numbers musl's rand() gives after srand(seed): a 64-bit linear
// congruential generator whose top 31 bits are each number.
class MuslRandom final : public RandomSource {
public:
    explicit MuslRandom(uint32_t seed);
    int next() override;

private:
    uint64_t state = 0;
};
