#pragma once

// The update manifest served by the update endpoint, read from an already
// parsed JSON value (so a key written twice counts once, with its last
// value). The release tool reuses this reader to validate what it writes.

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "updates/check/semantic_version.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

struct PlatformEntry {
    std::string url;  // absolute URL, as parsed and written back
    std::string signature;
    // Optional; a malformed entry is left out with a warning, never fatal,
    // so a mistake in a delta can only cost a full download.
    std::vector<DeltaPackage> deltas;
};

struct UpdateManifest {
    SemanticVersion version;  // leading 'v' characters removed
    std::optional<std::string> notes;
    std::optional<OffsetDateTime> pub_date;
    // Until when a signed manifest holds.
    std::optional<OffsetDateTime> expires;
    // Present: platform form; url and signature below are then not used.
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    // Flat form: both are set.
    std::optional<std::string> url;
    std::optional<std::string> signature;

    // Share of installations an automatic check offers the version to;
    // 100 when `rollout` is absent or malformed.
    int rollout_percent = 100;
    // What was malformed in the optional parts and left out.
    std::vector<std::string> warnings;
};

// Errors have kind UpdateErrorKind::Manifest.
std::expected<UpdateManifest, UpdateError> read_update_manifest(const nlohmann::json& value);

}  // namespace quorvane::updates
