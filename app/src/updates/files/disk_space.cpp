/*
 * Compares the space free on a folder's disk with the bytes an update needs, and words the
 * shortfall. missing_disk_space is the check made ahead of the writes, while disk_full builds the
 * error after one has failed. Both use the same text.
 */
#include "updates/files/disk_space.hpp"

#include <cstdio>
#include <system_error>

namespace quorvane::updates {
namespace {

// 12,345,678 bytes give "12.3 MB", and anything under 50,000 bytes shows as "0.0 MB".
std::string megabytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::optional<std::uint64_t> available_bytes(const std::filesystem::path& folder) {
    std::error_code error;
    const auto space = std::filesystem::space(folder, error);
    if (error) return std::nullopt;
    // The space this process may use, which can be less than the total free when the system
    // reserves some.
    return space.available;
}

}  // namespace

std::string disk_space_text(std::uint64_t needed, std::uint64_t available) {
    return "not enough disk space: the update needs " + megabytes(needed) + ", " + megabytes(available) +
           " free";
}

std::optional<UpdateError> missing_disk_space(const std::filesystem::path& folder, std::uint64_t needed) {
    const auto available = available_bytes(folder);
    if (!available || *available >= needed) return std::nullopt;
    return UpdateError{UpdateErrorKind::DiskSpace, disk_space_text(needed, *available)};
}

UpdateError disk_full(const std::filesystem::path& folder, std::uint64_t needed) {
    return UpdateError{UpdateErrorKind::DiskSpace,
                       disk_space_text(needed, available_bytes(folder).value_or(0))};
}

}  // namespace quorvane::updates
