#pragma once

#include <string>
#include <vector>

// Two benchmarks whose times, measured in the same run, are printed as a ratio
// ("label: 0.42"), since absolute times on shared machines say little.
struct Ratio {
    std::string label;
    std::string numerator;
    std::string denominator;
};

// Registers a ratio; returns true so that a benchmark file can do it while
// initialising a static.
bool addRatio(const std::string& label, const std::string& numerator,
              const std::string& denominator);

const std::vector<Ratio>& ratios();
