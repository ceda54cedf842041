#include "synthesis.h"

#include <algorithm>
#include <cmath>

namespace synthesis {

namespace {

constexpr float TwoPi = 6.28318530718f;

size_t samplesOf(int milliseconds) {
    return static_cast<size_t>(SampleRate) * static_cast<size_t>(milliseconds) / 1000;
}

// 0 at the first and the last sample, 1 between the fades.
float envelope(size_t i, size_t count, size_t attack, size_t release) {
    const float in = static_cast<float>(i) / static_cast<float>(attack);
    const float out = static_cast<float>(count - 1 - i) / static_cast<float>(release);
    return std::min({1.0f, in, out});
}

// Scales a sound so that its loudest sample lies at the level given.
Samples toSamples(const std::vector<float>& sound, float dbfs) {
    float peak = 0.0f;
    for (float s : sound) {
        peak = std::max(peak, std::fabs(s));
    }
    const float scale = peak > 0.0f ? gainOf(dbfs) * 32767.0f / peak : 0.0f;
    Samples samples(sound.size());
    for (size_t i = 0; i < sound.size(); ++i) {
        samples[i] = static_cast<int16_t>(std::lround(sound[i] * scale));
    }
    return samples;
}

// A note with a touch of its octave, so that it sounds less bare.
void addNote(std::vector<float>& sound, size_t begin, size_t length, float startHz, float endHz) {
    float phase = 0.0f;
    for (size_t i = 0; i < length; ++i) {
        const float hz =
            startHz + (endHz - startHz) * static_cast<float>(i) / static_cast<float>(length);
        phase += TwoPi * hz / SampleRate;
        const float tone = std::sin(phase) + 0.25f * std::sin(2.0f * phase);
        sound[begin + i] += tone * envelope(i, length, FadeSamples, FadeSamples * 2);
    }
}

// The engine's buzz: a tone with its second and third harmonics.
float engineWave(float phase) {
    return std::sin(phase) + 0.5f * std::sin(2.0f * phase) + 0.25f * std::sin(3.0f * phase);
}

// The wave's peak, found on a grid fine enough that the margin covers what
// lies between its points: the tone never exceeds its level.
float enginePeak() {
    constexpr int Steps = 4096;
    float highest = 0.0f;
    for (int i = 0; i < Steps; ++i) {
        highest = std::max(highest, std::fabs(engineWave(TwoPi * static_cast<float>(i) / Steps)));
    }
    return highest + 0.003f;
}

} // namespace

float gainOf(float dbfs) {
    return std::pow(10.0f, dbfs / 20.0f);
}

Samples startBlip() {
    std::vector<float> sound(samplesOf(60), 0.0f);
    addNote(sound, 0, sound.size(), 660.0f, 990.0f);
    return toSamples(sound, BlipDbfs);
}

Samples newBestFigure() {
    const size_t note = samplesOf(90);
    const float notes[] = {784.0f, 988.0f, 1319.0f};
    std::vector<float> sound(note * 3 + samplesOf(60), 0.0f);
    for (size_t n = 0; n < 3; ++n) {
        // The last note rings on a little longer.
        const size_t length = n == 2 ? note + samplesOf(60) : note;
        addNote(sound, n * note, length, notes[n], notes[n]);
    }
    return toSamples(sound, NewBestDbfs);
}

Samples crashBurst() {
    const size_t count = samplesOf(450);
    std::vector<float> sound(count);
    // A fixed generator of its own: the game's random numbers make the tunnel.
    uint32_t noise = 0x2545f491u;
    float low = 0.0f;
    float lower = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const float white = static_cast<float>(noise) / 2147483648.0f - 1.0f;
        const float t = static_cast<float>(i) / SampleRate;
        // The rumble darkens as it dies away.
        const float cutoff = 0.35f * std::exp(-t * 6.0f) + 0.04f;
        low += cutoff * (white - low);
        lower += cutoff * (low - lower);
        const float decay = std::exp(-t * 7.0f);
        sound[i] = (lower + 0.3f * low) * decay * envelope(i, count, FadeSamples, samplesOf(40));
    }
    return toSamples(sound, CrashDbfs);
}

EngineTone::EngineTone() : level(gainOf(EngineDbfs) / enginePeak()) {}

float EngineTone::frequencyFor(float climb) {
    return std::clamp(110.0f + 45.0f * climb, 70.0f, 260.0f);
}

void EngineTone::start(float climb) {
    targetFrequency = frequencyFor(climb);
    if (gain <= 0.0f && targetGain <= 0.0f) {
        frequency = targetFrequency;
    }
    targetGain = 1.0f;
}

void EngineTone::stop() {
    targetGain = 0.0f;
}

void EngineTone::addTo(float* mix, size_t count) {
    if (!sounding()) {
        return;
    }
    const float gainStep = 1.0f / static_cast<float>(FadeSamples);
    // The pitch glides to a new climb over about 20 ms.
    const float glide = 1.0f / (SampleRate * 0.02f);
    for (size_t i = 0; i < count; ++i) {
        if (gain < targetGain) {
            gain = std::min(targetGain, gain + gainStep);
        } else if (gain > targetGain) {
            gain = std::max(targetGain, gain - gainStep);
        }
        frequency += (targetFrequency - frequency) * glide;
        phase += TwoPi * frequency / SampleRate;
        if (phase > TwoPi) {
            phase -= TwoPi;
        }
        mix[i] += engineWave(phase) * level * gain;
    }
}

} // namespace synthesis
