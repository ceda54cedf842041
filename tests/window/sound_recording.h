#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What SDL's disk driver wrote: raw signed 16-bit samples. Classic SDL writes
// the game's own format (mono, 22,050 Hz); the compatibility layer writes SDL
// 2's device format (stereo, 44,100 Hz) whatever the game asked for.
class SoundRecording {
public:
    // Reads the file as the SDL 1.2 in use writes it; one channel is kept.
    static SoundRecording read(const std::string& path, bool compatibilityLayer);

    int rate() const { return rate_; }
    size_t size() const { return samples_.size(); }
    double seconds() const { return static_cast<double>(size()) / rate_; }
    size_t samplesIn(double seconds) const { return static_cast<size_t>(seconds * rate_); }
    const std::vector<int16_t>& samples() const { return samples_; }

    // The loudest sample from begin on, in dBFS (-inf for silence).
    double peakDbfs(size_t begin = 0, size_t end = static_cast<size_t>(-1)) const;
    bool silentFrom(size_t begin) const;

    // A stretch of sound between silences, in samples.
    struct Stretch {
        size_t begin;
        size_t end;
    };
    // The stretches of sound from begin on; pauses shorter than 50 ms belong
    // to the sound around them.
    std::vector<Stretch> stretchesFrom(size_t begin) const;
    std::string describe(const std::vector<Stretch>& stretches) const;

private:
    int rate_ = 22050;
    std::vector<int16_t> samples_;
};
