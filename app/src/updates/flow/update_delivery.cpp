/*
 * Ties the update flow to the records in the per-user state folder. A check can judge the previous
 * hand-off, load the newest accepted manifest, and then let prepare_offer decide whether to offer
 * and which package to take. The plan it returns goes to record_hand_off, whose record a later
 * start reads back. Standard exceptions while reading records are logged and do not end the check,
 * and an unknown folder skips the records without blocking an offer.
 */
#include "updates/flow/update_delivery.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>

#include "updates/delivery/accepted_manifest_record.hpp"
#include "updates/delivery/hand_off_record.hpp"
#include "updates/delivery/package_choice.hpp"
#include "updates/delivery/rollback_record.hpp"
#include "updates/delivery/rollout_bucket.hpp"
#include "updates/delivery/state_file.hpp"
#include "updates/flow/update_log.hpp"

namespace quorvane::updates {

namespace {

// Wall-clock time, because the value goes into a record read by a later run, where a steady
// clock's count may have started anew.
std::int64_t seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::filesystem::path> state_folder(const shell::AppHandle& app) {
    return update_state_folder(app.config().identity.identifier);
}

bool offered_by_rollout(const std::optional<std::filesystem::path>& folder, bool manual,
                        const AvailableUpdate& update) {
    // A full rollout needs no bucket, so none is read or drawn.
    if (update.rollout_percent >= 100) return true;
    const int bucket = folder ? rollout_bucket(*folder) : draw_rollout_bucket();
    if (rollout_offers(bucket, update.rollout_percent, manual)) return true;
    update_log().info(
        "Quorvane update {} is offered to {}% of installations first; this one (bucket {}) waits",
        update.version, update.rollout_percent, bucket);
    return false;
}

}  // namespace

void review_previous_hand_off(const shell::AppHandle& app) {
    try {
        const auto folder = state_folder(app);
        if (!folder) return;
        // Comes before the ordinary review: after a rollback the old version runs again, so the
        // hand-off record is forgotten here instead of being judged as a second failure.
        if (const auto rollback = take_over_rollback(*folder)) {
            update_log().warn("rolled back from {} to {}: {}", rollback->from_version, rollback->to_version,
                              rollback_reason(*rollback));
            forget_last_hand_off(*folder);
            return;
        }
        const auto outcome = review_last_hand_off(*folder, app.config().identity.version, seconds_now());
        if (!outcome || !outcome->failed) return;
        update_log().warn("the {} package's hand-off from {} to {} did not take: still running {}",
                          hand_off_kind_name(outcome->record.kind), outcome->record.from_version,
                          outcome->record.to_version, app.config().identity.version);
    } catch (const std::exception& error) {
        update_log().warn("cannot read the last update hand-off: {}", error.what());
    }
}

void remember_accepted_manifests(const shell::AppHandle& app, CheckContext& context) {
    std::optional<std::filesystem::path> folder;
    try {
        // Assigned before the record is read, so a read that throws still leaves the folder known
        // and the callback below installed.
        folder = state_folder(app);
        if (folder) context.newest_accepted_manifest = newest_accepted_manifest(*folder);
    } catch (const std::exception& error) {
        update_log().warn("cannot read the accepted update manifest's record: {}", error.what());
    }
    if (!folder) return;
    // Captures the folder by value, since the callback outlives this function's locals.
    context.on_manifest_accepted = [folder = *folder](const ManifestPublication& accepted) {
        if (auto kept = keep_accepted_manifest(folder, accepted); !kept)
            update_log().warn("cannot record the accepted update manifest: {}", kept.error());
    };
}

std::optional<HandOffPlan> prepare_offer(const shell::AppHandle& app, bool manual, AvailableUpdate& update) {
    for (const std::string& warning : update.manifest_warnings)
        update_log().warn("update manifest: {}", warning);
    std::optional<std::filesystem::path> folder;
    FailedHandOffs marks;
    OfferAfterRollback after_rollback = OfferAfterRollback::Usual;
    // A throw leaves whatever was not yet read at its default, and the offer goes on: an
    // unreadable rollback record, for example, means a usual offer with no failure marks.
    try {
        folder = state_folder(app);
        if (folder) after_rollback = offer_after_rollback(*folder, update.version, manual);
        if (after_rollback == OfferAfterRollback::Withheld) {
            update_log().info(
                "not offering Quorvane {} at start-up: it was rolled back after it failed to start",
                update.version);
            return std::nullopt;
        }
        if (!offered_by_rollout(folder, manual, update)) return std::nullopt;
        if (folder) marks = failed_hand_offs(*folder, update.version);
    } catch (const std::exception& error) {
        update_log().warn("cannot read the update records: {}", error.what());
    }

    // Two failures alone only log a warning. A manual check goes on to an offer even after three,
    // while an automatic one stops if the pause still holds.
    if (marks.full_failures_in_a_row >= 2) {
        update_log().warn("the full package of Quorvane {} failed to install {} times in a row",
                          update.version, marks.full_failures_in_a_row);
        if (!manual && automatic_offer_paused(marks, seconds_now())) {
            update_log().warn(
                "not offering Quorvane {} at start-up again for 24 hours after its last failure",
                update.version);
            return std::nullopt;
        }
    }

    HandOffKind kind = HandOffKind::Full;
    // Withheld has already returned, so any other value than Usual here is a rolled-back version
    // offered again, and that takes the full package.
    const auto delta =
        after_rollback == OfferAfterRollback::Usual ? choose_delta(update, marks) : std::nullopt;
    if (delta) {
        // Changes the caller's update, so the download that follows fetches the delta. The kind
        // must change with it, or a failure would later be recorded against the full package.
        take_delta(update, *delta);
        kind = HandOffKind::Delta;
        update_log().info("taking the delta package of Quorvane {} from {}", update.version,
                          delta->from_version);
    } else if (marks.delta_failed) {
        update_log().info("the delta package of Quorvane {} failed before; taking the full package",
                          update.version);
    }

    // The time stays 0 until record_hand_off stamps it, because the download still lies between
    // this plan and the hand-off.
    return HandOffPlan{folder, HandOffRecord{update.current_version, update.version, kind, 0}};
}

void record_hand_off(const HandOffPlan& plan) {
    // Without a folder the hand-off simply leaves no record.
    if (!plan.state_folder) return;
    HandOffRecord record = plan.record;
    record.time = seconds_now();
    // A failed write is only logged, since by now the hand-off can no longer be stopped.
    if (auto written = write_hand_off_record(*plan.state_folder, record); !written)
        update_log().warn("cannot record the update hand-off: {}", written.error());
}

}  // namespace quorvane::updates
