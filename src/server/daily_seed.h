#pragma once

#include <cstdint>
#include <vector>

#include "utc_day.h"

// The seed of each day's tunnel: a keyed hash of the day, so nobody can work
// out a day's tunnel before that day, while every process holding the same
// secret agrees on it.
class DailySeed {
public:
    static constexpr size_t SecretSize = 32;

    // The secret must be SecretSize bytes.
    explicit DailySeed(std::vector<uint8_t> secret);

    uint32_t seedOf(const UtcDay& day) const;

    // SecretSize bytes from the system's cryptographic generator.
    static std::vector<uint8_t> makeSecret();

private:
    std::vector<uint8_t> secret;
};
