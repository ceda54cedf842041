#pragma once

#include <chrono>

// Where the server reads the time: the real wall clock in the program, a
// settable one in tests, so that midnight and the day's first hour can be
// tested without waiting for them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
};
