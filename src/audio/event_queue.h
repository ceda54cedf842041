#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// A fixed ring for one producer thread and one consumer thread, without locks:
// the game loop pushes, the audio callback pops, and neither ever waits for
// the other. A full queue drops the new item rather than block the producer.
template <typename T, size_t Capacity> class EventQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                  "the capacity is a power of two");

public:
    // Producer side; false when the queue was full and the item dropped.
    bool push(const T& item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity) {
            return false;
        }
        items_[tail % Capacity] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side; false when there was nothing to take.
    bool pop(T& item) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return false;
        }
        item = items_[head % Capacity];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, Capacity> items_{};
    // Counters that only grow; their difference is the number of items held.
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};
