#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "synthesis.h"

// Measures taken on the game's own samples.
inline int peakOf(const std::vector<int16_t>& samples, size_t begin = 0,
                  size_t end = static_cast<size_t>(-1)) {
    int peak = 0;
    for (size_t i = begin; i < std::min(end, samples.size()); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    return peak;
}

inline double dbfsOf(int peak) {
    return 20.0 * std::log10(static_cast<double>(peak) / 32768.0);
}

// Samples in 5 ms, the shortest fade a start or an end may have.
constexpr size_t FiveMs = synthesis::SampleRate * 5 / 1000;
