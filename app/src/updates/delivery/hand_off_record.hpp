#pragma once

// Before every hand-off to an installer the client notes what it expects
// to run next time. If the next start still runs the old version, the
// installer did nothing: that package is marked failed, so the client
// does not offer the same broken road again and again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updates {

enum class HandOffKind { Delta, Full };

std::string_view hand_off_kind_name(HandOffKind kind);  // "delta" or "full"

struct HandOffRecord {
    std::string from_version;
    std::string to_version;
    HandOffKind kind = HandOffKind::Full;
    std::int64_t time = 0;  // seconds since the Unix epoch
};

std::expected<void, std::string> write_hand_off_record(const std::filesystem::path& state_folder,
                                                       const HandOffRecord& record);

// What earlier hand-offs to one offered version came to.
struct FailedHandOffs {
    bool delta_failed = false;
    int full_failures_in_a_row = 0;
    std::int64_t last_full_failure = 0;  // seconds since the Unix epoch
};

FailedHandOffs failed_hand_offs(const std::filesystem::path& state_folder, const std::string& to_version);

struct HandOffOutcome {
    HandOffRecord record;
    bool failed = false;   // the running version is still the one handed off from
    FailedHandOffs marks;  // for the record's version, after this outcome
};

// Reads and removes the record of the last hand-off, judged by the version
// that runs now (`now` is when the failure was noticed); none without one.
// A success clears every mark: the installation has moved on.
std::optional<HandOffOutcome> review_last_hand_off(const std::filesystem::path& state_folder,
                                                   std::string_view running_version, std::int64_t now);

// Drops the record unjudged: the installer has said itself what came of it.
void forget_last_hand_off(const std::filesystem::path& state_folder);

// After a full package failed twice in a row the automatic check stops
// offering it for a day; the manual check still does.
inline constexpr std::int64_t full_package_pause_seconds = 24 * 60 * 60;
bool automatic_offer_paused(const FailedHandOffs& marks, std::int64_t now);

}  // namespace quorvane::updates
