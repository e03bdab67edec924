#pragma once

#include <atomic>

namespace quorvane::updates {

// Application-wide: true while a background check task exists. Claimed by a
// compare-and-set on the event-loop thread, released by the task itself, so
// two checks never overlap and no lock is needed.
struct UpdateCheckState {
    std::atomic<bool> in_progress{false};
};

}  // namespace quorvane::updates
