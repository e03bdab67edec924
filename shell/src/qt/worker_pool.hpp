#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace shell::qt {

// Detached tasks on a small set of worker threads. A task may block for a
// long time (a dialog waiting for the user), so the pool grows while every
// worker is busy. Workers are never joined: ending the process ends them.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_workers = 16) : max_workers_(max_workers) {}
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void spawn(std::function<void()> task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
    std::size_t max_workers_;
};

}  // namespace shell::qt
