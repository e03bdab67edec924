#pragma once

// Where the update flow asks the delivery rules: what the last hand-off
// came to, whether this check offers at all, and which package it takes.

#include <shell/app_handle.hpp>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// Judges the last hand-off by the version that runs now and records a
// failed one, or takes over the installer's record of a rollback. The first
// check of a run does it, which is at start-up.
void review_previous_hand_off(const shell::AppHandle& app);

// False when an automatic check must not offer this update (outside the
// rollout, a full package that failed twice in a row within a day, or a
// version that was rolled back after it failed to start).
// Otherwise points `update` at the package to take and arranges for the
// hand-off record to be written just before the installer starts.
bool prepare_offer(const shell::AppHandle& app, bool manual, AvailableUpdate& update);

}  // namespace quorvane::updates
