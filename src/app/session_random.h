#pragma once

#include <cstdint>
#include <optional>

#include "c_library_random.h"
#include "record_random.h"
#include "run_record.h"

// The random numbers of a session's runs: the C library's rand(), which
// seed() seeds once, counted so that each run's record can say where in the
// sequence its tunnel began (glibc's generator on the desktop, musl's in the
// browser). Nothing else in the game may call rand(), or the count would lie.
// With a C library whose rand() is not known to be either, the session
// draws from glibc's generator instead, seeded alike, so that its records
// still replay exactly.
class SessionRandom : public RandomSource {
public:
    // Seeds rand() and starts the count; until then the count is of the
    // numbers drawn since construction, from rand()'s own start (seed 1).
    void seed(uint32_t seed);
    int next() override;

    // Where the next run's tunnel begins: the generator, the seed and the
    // numbers drawn since it was seeded.
    Generator generator() const;
    uint32_t seedValue() const { return seeded; }
    uint32_t draws() const;

private:
    uint32_t seeded = 1;
    CLibraryRandom library;
    std::optional<RecordRandom> standIn;
    uint32_t standInDraws = 0;
};
