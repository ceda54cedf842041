#pragma once

// Where a tunnel's random numbers come from: one number per call, as the C
// library's rand() gives them (0 ... 2^31 - 1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int next() = 0;
};
