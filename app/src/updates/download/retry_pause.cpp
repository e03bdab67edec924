/*
 * Scales a base wait by a bounded factor and sleeps a wait out in short slices, so that cancels
 * and the countdown are looked at between slices.
 */
#include "updates/download/retry_pause.hpp"

#include <algorithm>
#include <thread>

namespace quorvane::updates {

std::chrono::milliseconds jittered_wait(std::chrono::milliseconds base, double unit) {
    // A base of 4000 ms gives 3000 ms for unit 0 and 5000 ms for unit 1.
    const double factor = 0.75 + 0.5 * std::clamp(unit, 0.0, 1.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(base.count()) * factor));
}

bool pause_before_retry(std::chrono::milliseconds wait, const std::function<bool()>& cancelled,
                        const std::function<void(std::chrono::seconds left)>& tick) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + wait;
    std::optional<std::chrono::seconds> told;
    for (;;) {
        // Asked before the clock is read, so a cancel wins even when the wait is already over.
        if (cancelled && cancelled()) return false;
        const auto now = Clock::now();
        if (now >= end) return true;
        const auto left = std::chrono::ceil<std::chrono::seconds>(end - now);
        // `told` starts empty and so differs from any figure, which makes the first pass report.
        if (tick && left != told) {
            told = left;
            tick(left);
        }
        // The shorter of the two keeps the last slice from running past `end`.
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), end - now));
    }
}

}  // namespace quorvane::updates
