#pragma once

// Where the update flow asks the delivery rules: what the last hand-off
// came to, whether this check offers at all, and which package it takes.

#include <filesystem>
#include <optional>
#include <shell/app_handle.hpp>

#include "updates/check/check_for_update.hpp"
#include "updates/delivery/hand_off_record.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// Judges the last hand-off by the version that runs now and records a
// failed one, or takes over the installer's record of a rollback. The first
// check of a run does it, which is at start-up.
void review_previous_hand_off(const shell::AppHandle& app);

// Gives the check the newest signed manifest accepted before and keeps
// each newer one it accepts, in the per-user data folder.
void remember_accepted_manifests(const shell::AppHandle& app, CheckContext& context);

// The record a hand-off leaves for the next start, and the folder it goes
// to (none when the per-user data folder is unknown).
struct HandOffPlan {
    std::optional<std::filesystem::path> state_folder;
    HandOffRecord record;
};

// None when an automatic check must not offer this update (outside the
// rollout, a full package that failed twice in a row within a day, or a
// version that was rolled back after it failed to start).
// Otherwise points `update` at the package to take and returns the record
// its hand-off will leave.
std::optional<HandOffPlan> prepare_offer(const shell::AppHandle& app, bool manual, AvailableUpdate& update);

// Writes the plan's record, stamped now; the flow calls it right before the
// installer starts, once nothing can stop the hand-off any more.
void record_hand_off(const HandOffPlan& plan);

}  // namespace quorvane::updates
