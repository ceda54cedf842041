#pragma once

#include <cstdint>

// What the game tells its sound, from the loop to the audio callback.
enum class SoundEventType : uint8_t {
    // A run has begun: the start blip.
    RunStarted,
    // Thrust is held in a tick; value is the worm's climb in rows per tick.
    Engine,
    // Thrust was let go.
    EngineOff,
    // The worm crashed in this tick: the engine stops, the burst begins.
    Crash,
    // The score has just passed the best the run started with.
    NewBest,
    // The player turned sound off or on.
    Mute,
    Unmute,
    // Nothing is to be heard on the screen now shown (paused, a still screen,
    // a hidden page): whatever plays fades out.
    Silence,
};

struct SoundEvent {
    SoundEventType type = SoundEventType::Silence;
    float value = 0.0f;
};
