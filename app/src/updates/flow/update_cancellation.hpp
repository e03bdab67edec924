#pragma once

// The stop switch of one accepted update. "Отмена" and "Выход" pull it from
// the event-loop thread; the update task asks it between and inside its
// steps, and claims the hand-off through it. The claim and a cancel are
// decided under one lock, so a cancel either stops the update before the
// installer is started or comes after the point of no return, never in
// between.

#include <mutex>

namespace quorvane::updates {

enum class CancelReason { None, User, Quit };

class UpdateCancellation {
public:
    // No effect once the hand-off has been claimed, or after an earlier cancel.
    void cancel(CancelReason reason);
    bool cancelled() const;
    CancelReason reason() const;
    // True when the hand-off may go ahead; later cancels are then ignored.
    bool claim_hand_off();

private:
    mutable std::mutex mutex_;
    CancelReason reason_ = CancelReason::None;
    bool handing_off_ = false;
};

}  // namespace quorvane::updates
