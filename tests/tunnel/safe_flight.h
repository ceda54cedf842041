#pragma once

#include "tunnel.h"

#include <gtest/gtest.h>

#include <cstdint>

// The ring column the next tick tests the worm against.
inline int nextWormCol(const Tunnel& tunnel) {
    const uint32_t ring = 2u * static_cast<uint32_t>(tunnel.rules.width);
    return static_cast<int>((tunnel.rules.counter + static_cast<uint32_t>(tunnel.rules.width / 3)) %
                            ring);
}

// Puts the worm, at rest, on a row of the coming column that a one-row sweep
// survives: no steering sweeps fewer rows, so no steering survives longer.
// Returns false when the column has no such row.
inline bool placeWormSafely(Tunnel& tunnel) {
    const Column& c = tunnel.rules.columns[nextWormCol(tunnel)];
    for (int row = 0; row <= tunnel.rules.height - 2; ++row) {
        if (row >= c.top && row < c.bottom && (row < c.blockTop || row > c.blockBottom)) {
            tunnel.rules.prevRow = row;
            tunnel.rules.wormY = static_cast<float>(row) + 0.5f;
            tunnel.rules.velocity = 0.0f;
            return true;
        }
    }
    return false;
}

// Runs one tunnel with the worm always put on a surviving row, until it crashes:
// thrust(n) steers tick n within its row, and inspect(n) sees the tunnel after it.
template <typename Thrust, typename Inspect>
uint32_t runAsLongAsPossible(Tunnel& tunnel, Thrust thrust, Inspect inspect) {
    uint32_t score = 0;
    while (score == 0) {
        const uint32_t n = tunnel.rules.counter;
        placeWormSafely(tunnel);
        score = tunnel.tick(thrust(n));
        inspect(n);
        if (::testing::Test::HasFatalFailure()) {
            break;
        }
    }
    return score;
}

inline bool noThrust(uint32_t) {
    return false;
}
