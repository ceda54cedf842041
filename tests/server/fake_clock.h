#pragma once

#include <chrono>
#include <cstdint>

#include "clock.h"

// A clock the test sets: UTC milliseconds since the epoch.
class FakeClock : public Clock {
public:
    explicit FakeClock(int64_t millis = 0) : millis(millis) {}
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(millis));
    }
    int64_t millis;
};

// 2026-12-25 00:00:00 UTC.
constexpr int64_t ChristmasMidnight = 1798156800000;
constexpr int64_t MillisPerHour = 3600 * 1000;
