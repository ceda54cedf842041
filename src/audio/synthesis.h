#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The game's sounds, made from numbers alone: no samples are read from
// anywhere. Everything here is pure, so its levels and fades can be tested.
namespace synthesis {

// Mono 16-bit samples at this rate.
constexpr int SampleRate = 22050;
// Every sound rises from and falls back to silence over at least this many
// samples (8 ms), so that nothing clicks.
constexpr size_t FadeSamples = SampleRate * 8 / 1000;

// A level in dBFS as a linear gain (0 dBFS is full scale).
float gainOf(float dbfs);

// The peak levels, all quiet. The sounds that can play together, the blip,
// the figure and the engine, stay at -6 dBFS or below even added up; the
// crash cuts the others short (Mixer), so it only ever meets the engine's
// fade.
constexpr float BlipDbfs = -16.0f;
constexpr float NewBestDbfs = -14.0f;
constexpr float CrashDbfs = -10.0f;
constexpr float EngineDbfs = -17.0f;
// The loudest the mix may be.
constexpr float CeilingDbfs = -6.0f;

using Samples = std::vector<int16_t>;

// A short rising blip when a run starts.
Samples startBlip();
// Three rising notes when the score passes the run's starting best.
Samples newBestFigure();
// A noise burst that dies away, for the crash.
Samples crashBurst();

// The engine's hum while thrust is held: a tone whose pitch follows the
// worm's climb, gliding rather than jumping, faded in and out.
class EngineTone {
public:
    EngineTone();

    // The pitch for a climb of this many rows per tick (negative: falling).
    static float frequencyFor(float climb);

    void start(float climb);
    void stop();
    bool sounding() const { return gain > 0.0f || targetGain > 0.0f; }
    // Adds the tone to count samples of a mix, at full scale 1.0.
    void addTo(float* mix, size_t count);

private:
    // The gain that puts the wave's peak at the engine's level.
    float level;
    float phase = 0.0f;
    float frequency = 0.0f;
    float targetFrequency = 0.0f;
    float gain = 0.0f;
    float targetGain = 0.0f;
};

} // namespace synthesis
