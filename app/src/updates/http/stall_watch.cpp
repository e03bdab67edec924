/*
 * Counts received bytes per window and judges them only when stalled() is called, with the caller
 * supplying the time.
 */
#include "updates/http/stall_watch.hpp"

namespace quorvane::updates::http {

StallWatch::StallWatch(std::chrono::milliseconds window, std::uint64_t minimum_bytes, Clock::time_point start)
    : window_(window), minimum_bytes_(minimum_bytes), window_start_(start) {}

void StallWatch::count(std::uint64_t bytes) { bytes_in_window_ += bytes; }

bool StallWatch::stalled(Clock::time_point now) {
    if (now - window_start_ < window_) return false;
    if (bytes_in_window_ < minimum_bytes_) return true;
    // The next window starts at this check, not at the old window's end, so late checks lengthen
    // windows.
    window_start_ = now;
    bytes_in_window_ = 0;
    return false;
}

}  // namespace quorvane::updates::http
