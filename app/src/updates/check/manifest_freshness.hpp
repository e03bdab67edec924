#pragma once

// A signed manifest is only worth its signature while it is fresh: anyone
// on the path could otherwise keep serving an old, genuinely signed one,
// holding every client on an old version for ever. So a signed manifest
// says when it was published (`pub_date`) and until when it holds
// (`expires`), and the client never goes back behind the newest one it has
// accepted.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "updates/check/update_manifest.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

UtcInstant utc_now();

// The manifest's publication when it is fresh: it names both dates, has
// not expired at `now`, and is not older than `newest_accepted`.
std::expected<ManifestPublication, UpdateError> check_manifest_freshness(
    const UpdateManifest& manifest, const nlohmann::json& as_received, UtcInstant now,
    const std::optional<ManifestPublication>& newest_accepted);

}  // namespace quorvane::updates
