#pragma once

#include <cstddef>
#include <cstdint>

#include "sound_event.h"
#include "synthesis.h"

// Turns the game's sound events into samples. It runs inside the audio
// callback: no locks, no allocation, no system calls; the sounds it plays
// were made beforehand and are only read.
class Mixer {
public:
    // The sounds live at least as long as the mixer.
    struct Sounds {
        const synthesis::Samples* blip;
        const synthesis::Samples* newBest;
        const synthesis::Samples* crash;
    };
    // The longest block render() takes in one go; longer ones are split.
    static constexpr size_t MaxBlock = 1024;

    explicit Mixer(const Sounds& sounds);

    void handle(const SoundEvent& event);
    // Fills count mono samples.
    void render(int16_t* out, size_t count);

private:
    // One made sound on its way, with a fade that can cut it short.
    struct Voice {
        const synthesis::Samples* samples = nullptr;
        size_t position = 0;
        float gain = 1.0f;
        bool fading = false;
    };

    void play(const synthesis::Samples* samples);
    void fadeAll();
    void renderBlock(int16_t* out, size_t count);

    Sounds sounds;
    Voice voices[4];
    synthesis::EngineTone engine;
    bool muted = false;
    // The whole mix's gain, gliding to 0 on Mute and back to 1 on Unmute.
    float master = 1.0f;
};
