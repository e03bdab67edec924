#include "qt/worker_pool.hpp"

#include <cstdio>
#include <exception>
#include <thread>

namespace shell::qt {

void WorkerPool::spawn(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ == 0 && workers_ < max_workers_) {
        ++workers_;
        std::thread([this] { work(); }).detach();
    } else {
        ready_.notify_one();
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return !queue_.empty(); });
        --idle_;
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quorvane: a background task failed: %s\n", e.what());
        } catch (...) {
            // A detached task has nobody to hand its failure to; it must not
            // take the whole program down with it.
            std::fprintf(stderr, "quorvane: a background task failed\n");
        }
        lock.lock();
    }
}

}  // namespace shell::qt
