#pragma once

// Whether a folder's disk can take what an update is about to put there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// "not enough disk space: the update needs 96.4 MB, 12.0 MB free"
// (MB = 10^6 bytes, one decimal).
std::string disk_space_text(std::uint64_t needed, std::uint64_t available);

// The error when the folder's disk has less than `needed` bytes free. A disk
// whose free space cannot be read is not refused here: the writes will say.
std::optional<UpdateError> missing_disk_space(const std::filesystem::path& folder, std::uint64_t needed);

// For a write that found the disk full anyway.
UpdateError disk_full(const std::filesystem::path& folder, std::uint64_t needed);

}  // namespace quorvane::updates
