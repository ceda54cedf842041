#pragma once

#include <cstddef>
#include <cstdint>

#include "mode_loop.h"
#include "sound_event.h"

// What one pass of the loop did that can be heard.
struct PassSounds {
    // A run began in this pass, with this high score to beat.
    bool runStarted = false;
    uint32_t bestAtStart = 0;
    // A tick ran: with thrust held or not, the worm climbing this many rows
    // per tick, crashing or not, with the score the run has now.
    bool ticked = false;
    bool thrust = false;
    float climb = 0.0f;
    bool crashed = false;
    uint32_t score = 0;
};

// Turns what the loop did into sound events, pass by pass; it only watches,
// so the game's ticks and pictures are the same with sound or without.
class SoundCues {
public:
    // At most one event of each kind a pass can call for.
    struct Events {
        SoundEvent items[4];
        size_t count = 0;
    };

    // The events for a pass that left the loop in the mode given.
    Events follow(const PassSounds& pass, Mode mode);

private:
    uint32_t bestAtStart = 0;
    bool bestPassed = false;
    bool engineOn = false;
    Mode previous = Title;
};
