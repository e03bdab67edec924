#pragma once

// When a version an installer started ends before its first page, or shows
// none in time, the installer puts the previous version back and leaves a
// record of it in the update state folder. The restored client takes that
// record over at its next check: it remembers the version it came back
// from, so that the automatic check stops offering it and no delta leads
// to it again. The user can still install it on purpose.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updates {

struct Rollback {
    std::string from_version;  // the version that did not start
    std::string to_version;    // the version put back
    // Why, one of: the exit status of the new version's process; how long
    // the installer had waited while it ran without showing a page; the
    // system's error when it could not be started at all.
    std::optional<std::uint32_t> exit_status;
    std::optional<std::uint32_t> waited_seconds;
    std::optional<std::uint32_t> start_error;
};

// The file the installer writes.
std::filesystem::path installer_rollback_file(const std::filesystem::path& state_folder);

// "it ended with exit status 3 before showing its first page", "it showed
// no page within 120 seconds" or "it could not be started (system error 193)".
std::string rollback_reason(const Rollback& rollback);

// Reads and removes the installer's record, and remembers its version as
// rolled back; none when there is no record or it is damaged.
std::optional<Rollback> take_over_rollback(const std::filesystem::path& state_folder);

bool rolled_back_from(const std::filesystem::path& state_folder, std::string_view version);

enum class OfferAfterRollback {
    Usual,            // never rolled back from
    FullPackageOnly,  // a manual check: offered, but no delta leads to it
    Withheld,         // an automatic check stays silent about it
};
OfferAfterRollback offer_after_rollback(const std::filesystem::path& state_folder, std::string_view version,
                                        bool manual);

}  // namespace quorvane::updates
