#pragma once

// The publication time of the newest signed manifest this installation
// has accepted. A check refuses a manifest published before it, so that a
// genuine but older manifest, replayed by someone on the path, cannot take
// the installation back. The record only ever moves forward.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// None when nothing was accepted yet, or the record is damaged.
std::optional<ManifestPublication> newest_accepted_manifest(const std::filesystem::path& state_folder);

// Keeps `accepted` unless the record already holds a later publication.
std::expected<void, std::string> keep_accepted_manifest(const std::filesystem::path& state_folder,
                                                        const ManifestPublication& accepted);

}  // namespace quorvane::updates
