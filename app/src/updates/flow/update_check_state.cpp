/*
 * Guards the quit flag and the running update's switch with one mutex, so a quit either cancels an
 * update already begun or makes begin_update return null.
 */
#include "updates/flow/update_check_state.hpp"

namespace quorvane::updates {

std::shared_ptr<UpdateCancellation> UpdateCheckState::begin_update() {
    const std::lock_guard lock(mutex_);
    if (quitting_) return nullptr;
    running_ = std::make_shared<UpdateCancellation>();
    return running_;
}

void UpdateCheckState::end_update(const std::shared_ptr<UpdateCancellation>& update) {
    const std::lock_guard lock(mutex_);
    // An older update that ends late leaves a newer one's switch in place.
    if (running_ == update) running_.reset();
}

void UpdateCheckState::stop_for_quit() {
    const std::lock_guard lock(mutex_);
    quitting_ = true;
    if (running_) running_->cancel(CancelReason::Quit);
}

bool UpdateCheckState::quitting() const {
    const std::lock_guard lock(mutex_);
    return quitting_;
}

}  // namespace quorvane::updates
