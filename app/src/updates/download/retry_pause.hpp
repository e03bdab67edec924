#pragma once

// The wait between two attempts at a download: long enough for a network
// to come back, spread at random so clients cut off together do not return
// together, and never in the way of a cancel.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane::updates {

// `base` stretched or shortened by up to a quarter; `unit` in [0, 1) picks where.
std::chrono::milliseconds jittered_wait(std::chrono::milliseconds base, double unit);

// Waits `wait`, telling `tick` the whole seconds left (rounded up) when the
// wait starts and each time that figure drops. Returns false as soon as
// `cancelled` says so, within about 50 ms.
bool pause_before_retry(std::chrono::milliseconds wait, const std::function<bool()>& cancelled,
                        const std::function<void(std::chrono::seconds left)>& tick);

}  // namespace quorvane::updates
