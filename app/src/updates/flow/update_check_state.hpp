#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "updates/flow/update_cancellation.hpp"

namespace quorvane::updates {

// Application-wide: true while a background check task exists. Claimed by a
// compare-and-set on the event-loop thread, released by the task itself, so
// two checks never overlap and no lock is needed for that.
//
// It also holds the stop switch of the update being downloaded, if any, so
// that quitting can stop it: once the user has chosen to quit, no update is
// started and none is handed off.
struct UpdateCheckState {
    std::atomic<bool> in_progress{false};

    // The switch for a newly accepted update, or null when the program is
    // quitting and nothing may start.
    std::shared_ptr<UpdateCancellation> begin_update();
    void end_update(const std::shared_ptr<UpdateCancellation>& update);
    // Stops the running update, if any, and every later one.
    void stop_for_quit();
    // True once stop_for_quit was called: what a running check asks.
    bool quitting() const;

private:
    mutable std::mutex mutex_;
    bool quitting_ = false;
    std::shared_ptr<UpdateCancellation> running_;
};

}  // namespace quorvane::updates
