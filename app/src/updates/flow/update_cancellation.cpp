/*
 * Settles the race between a cancel and the hand-off: whichever takes the mutex first wins, and
 * the other then has no effect.
 */
#include "updates/flow/update_cancellation.hpp"

namespace quorvane::updates {

void UpdateCancellation::cancel(CancelReason reason) {
    const std::lock_guard lock(mutex_);
    // The first reason stays: a Quit after a User cancel still reads as User.
    if (handing_off_ || reason_ != CancelReason::None) return;
    reason_ = reason;
}

bool UpdateCancellation::cancelled() const {
    const std::lock_guard lock(mutex_);
    return reason_ != CancelReason::None;
}

CancelReason UpdateCancellation::reason() const {
    const std::lock_guard lock(mutex_);
    return reason_;
}

bool UpdateCancellation::claim_hand_off() {
    const std::lock_guard lock(mutex_);
    if (reason_ != CancelReason::None) return false;
    handing_off_ = true;
    return true;
}

}  // namespace quorvane::updates
