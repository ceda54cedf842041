#pragma once

#include <string>

#include "event_queue.h"
#include "mixer.h"
#include "sound_event.h"
#include "synthesis.h"

// The sound device, through SDL 1.2's audio: the game posts events, SDL's
// callback mixes them. Posting never waits and takes no lock the callback
// holds, so a tick never waits on sound. Without a device the game simply
// plays silently.
class AudioOutput {
public:
    // Samples per block on the desktop: 23 ms, so that a pause or M is heard at once.
    static constexpr int DesktopBlockSamples = 512;

    // Makes the sounds; opens nothing yet.
    AudioOutput();
    // Closes the device if it was opened.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts SDL's audio and opens the device with blocks of this many samples
    // (a power of two up to Mixer::MaxBlock); events posted before are heard
    // from the first block on. Empty on success, else SDL's reason.
    std::string open(int blockSamples = DesktopBlockSamples);
    bool isOpen() const { return opened; }
    // Never blocks; an event that finds the queue full is dropped.
    void post(const SoundEvent& event) { events.push(event); }

private:
    static void fill(void* self, unsigned char* stream, int length);

    synthesis::Samples blip;
    synthesis::Samples newBest;
    synthesis::Samples crash;
    Mixer mixer;
    // Far more than the loop posts between two blocks.
    EventQueue<SoundEvent, 256> events;
    bool opened = false;
};
