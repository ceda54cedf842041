#pragma once

#include <chrono>
#include <thread>

// Polls a condition until it holds or the deadline passes; true when it held.
// The condition is always tried once more at the deadline, so a slow machine
// that wakes up late still gets its last look.
template <class Condition>
bool waitUntil(std::chrono::milliseconds timeout, Condition condition,
               std::chrono::milliseconds interval = std::chrono::milliseconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(interval);
    }
}

// Polls a condition for the whole period; true when it held at every look.
template <class Condition>
bool holdsThroughout(std::chrono::milliseconds period, Condition condition,
                     std::chrono::milliseconds interval = std::chrono::milliseconds(15)) {
    const auto end = std::chrono::steady_clock::now() + period;
    do {
        if (!condition()) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    } while (std::chrono::steady_clock::now() < end);
    return condition();
}
