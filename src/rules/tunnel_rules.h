#pragma once

#include <cstdint>

#include "column.h"
#include "random_source.h"

// The rules of one run with no picture, clock or input of their own: the
// terrain held as a ring of 2 * width column records, the worm flying
// through it and the score. Each tick takes the thrust sampled for it; the
// tunnel's random numbers come from the source it is given, so the same
// numbers and thrusts give the same run.
class TunnelRules {
public:
    static constexpr float Accel = 0.09f;

    // The source must outlive the rules.
    TunnelRules(RandomSource& random, int width, int height);
    ~TunnelRules();
    TunnelRules(const TunnelRules&) = delete;
    TunnelRules& operator=(const TunnelRules&) = delete;

    // False when the ring's records could not be allocated; tick then does nothing.
    bool isComplete() const { return columns != nullptr; }

    // Returns 0 while the worm flies on, the score on the tick it crashes.
    uint32_t tick(bool thrust);

    // The column the worm meets ticksAhead ticks after the next one (0: the
    // next tick itself); the ring holds them for the next width - width / 3 ticks.
    const Column& columnAhead(uint32_t ticksAhead) const;

    // One tick of the worm's flight over the column under it, from the row it
    // had in the previous tick: moves y and velocity, sets row (pinned where
    // the trail ends on a crash). Returns true on a crash.
    static bool fly(const Column& column, int height, int prevRow, bool thrust, float& y,
                    float& velocity, int& row);

    // The run's state is open to the picture, to pilots and to tests.
    uint32_t counter = 0;
    int viewCol = 0;
    int genCol = 0;
    int wormCol = 0;
    float wormY = 0.0f;
    int wormRow = 0;
    int prevRow = 0;
    float velocity = 0.0f;
    int width = 0;
    int height = 0;
    float wallTop = 0.0f;
    float wallSlope = 0.0f;
    float wallTarget = 0.0f;
    int gap = 0;
    Column* columns = nullptr;

private:
    void generateColumn();

    RandomSource* random;
};
