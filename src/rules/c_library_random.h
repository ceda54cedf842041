#pragma once

#include <cstdint>

#include "random_source.h"

// The C library's own rand(), seeded by whoever calls srand (the game, once
// at start-up); counts the numbers it hands out, so that a run's record can
// say where in the sequence its tunnel began.
class CLibraryRandom : public RandomSource {
public:
    int next() override;
    uint32_t draws() const { return drawn; }

private:
    uint32_t drawn = 0;
};
