#include "bounded_task_queue.h"

BoundedTaskQueue::BoundedTaskQueue(size_t threads, size_t waitingLimit)
    : waitingLimit(waitingLimit) {
    for (size_t i = 0; i < threads; ++i) {
        workers.emplace_back([this] { work(); });
    }
}

BoundedTaskQueue::~BoundedTaskQueue() {
    shutdown();
}

void BoundedTaskQueue::enqueue(std::function<void()> task) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        roomMade.wait(lock, [this] { return waiting.size() < waitingLimit; });
        waiting.push_back(std::move(task));
    }
    taskReady.notify_one();
}

void BoundedTaskQueue::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    taskReady.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void BoundedTaskQueue::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            taskReady.wait(lock, [this] { return stopping || !waiting.empty(); });
            if (waiting.empty()) {
                return;
            }
            task = std::move(waiting.front());
            waiting.pop_front();
        }
        roomMade.notify_one();
        task();
    }
}
