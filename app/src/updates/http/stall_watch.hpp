#pragma once

// Tells a slow but live transfer from a stuck one. Time is cut into windows
// of a fixed length, starting when the watch starts; a window that ends
// with fewer than the minimum number of bytes received in it means the
// transfer has stalled. Waiting for an answer counts like waiting for the
// body, so a server that accepts and never speaks is caught too.

#include <chrono>
#include <cstdint>

namespace quorvane::updates::http {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    StallWatch(std::chrono::milliseconds window, std::uint64_t minimum_bytes, Clock::time_point start);

    void count(std::uint64_t bytes);
    // True once a whole window has passed with too few bytes in it.
    bool stalled(Clock::time_point now);

private:
    std::chrono::milliseconds window_;
    std::uint64_t minimum_bytes_;
    Clock::time_point window_start_;
    std::uint64_t bytes_in_window_ = 0;
};

}  // namespace quorvane::updates::http
