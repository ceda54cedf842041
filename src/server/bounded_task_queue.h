#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

// The server's workers: a fixed number of threads and a bounded line of
// accepted connections waiting for one. When the line is full the accepting
// thread waits, so further clients wait in the kernel's backlog instead of
// growing the server's memory.
class BoundedTaskQueue : public httplib::TaskQueue {
public:
    // cpp-httplib 0.18 (Debian 13) has enqueue say whether it took the task;
    // 0.11 (Debian 12) has it say nothing. This queue always takes it.
    using EnqueueResult =
        decltype(std::declval<httplib::TaskQueue&>().enqueue(std::function<void()>()));

    BoundedTaskQueue(size_t threads, size_t waitingLimit);
    ~BoundedTaskQueue() override;

    EnqueueResult enqueue(std::function<void()> task) override;
    // Runs what is already waiting, then stops the threads.
    void shutdown() override;

private:
    void work();

    size_t waitingLimit;
    std::mutex mutex;
    std::condition_variable taskReady;
    std::condition_variable roomMade;
    std::deque<std::function<void()>> waiting;
    bool stopping = false;
    std::vector<std::thread> workers;
};
