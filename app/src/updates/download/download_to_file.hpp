#pragma once

// Downloads the package an AvailableUpdate names into a partial file in a
// private download folder, hashing it as it arrives, so memory stays small
// whatever the package's size. A record beside the file lets a later
// attempt, in this process or the next, ask only for the rest; a dropped
// connection, a stall or a server error is retried a few times, resuming,
// before the failure is returned. Nothing here reads the bytes as anything
// but bytes: they are unchecked until the signature has verified them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "updates/signature/package_digest.hpp"
#include "updates/stop_token.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

inline constexpr std::string_view partial_file_name = "package.part";
inline constexpr std::string_view record_file_name = "package.json";

enum class RetryCause { ConnectionLost, ServerError };

struct RetryNotice {
    RetryCause cause;
    long status = 0;  // the server's status for a ServerError
    std::chrono::seconds left;
};

struct DownloadEvents {
    // Each received piece, before it is kept, with the package's total length.
    ProgressCallback on_progress;
    // Once, when the whole package is held.
    DownloadFinishedCallback on_finished;
    // The bytes held changed other than by a piece: a resume starts with
    // `held` bytes, or a start again with 0.
    std::function<void(std::uint64_t held, std::optional<std::uint64_t> total)> on_position;
    // While waiting before the next attempt, once per second of the wait.
    std::function<void(const RetryNotice&)> on_retry_wait;
    // A line for the update log: a resume, a start again and why.
    std::function<void(const std::string&)> on_note;
};

struct DownloadedPackage {
    std::filesystem::path file;
    std::uint64_t size = 0;
    PackageHash hash{};    // BLAKE2b-512 of the whole file
    bool resumed = false;  // some of it came from an earlier attempt of another offer or process
};

// `folder` must be the private download folder of this package's version.
// `stop` is asked during the transfer and while waiting to retry; a stop
// returns a Cancelled error and keeps what was received, with its record,
// for a later resume; the caller decides whether to discard it.
std::expected<DownloadedPackage, UpdateError> download_package_to_file(const AvailableUpdate& update,
                                                                       const std::filesystem::path& folder,
                                                                       const DownloadEvents& events,
                                                                       const StopToken& stop);

}  // namespace quorvane::updates
