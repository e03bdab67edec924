#pragma once

// The check half of the update service: asks the configured endpoints for
// the update manifest and answers with no update, an AvailableUpdate for a
// strictly newer version, or an UpdateError whose display text the user
// sees. Blocks on the network: never call it on the event-loop thread.

#include <expected>
#include <functional>
#include <optional>
#include <shell/updater_settings.hpp>
#include <string>
#include <vector>

#include "updates/check/manifest_freshness.hpp"
#include "updates/stop_token.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

struct CheckContext {
    std::string current_version;  // Semantic Versioning 2.0.0 text
    std::string package_name;
    // The program's identifier, which a package's signature must name.
    std::string product_identifier;
    shell::UpdaterSettings settings;
    // How this build was packaged: deb, rpm, appimage, msi, nsis, app, or
    // anything else for unknown.
    std::string bundle_type = "nsis";
    std::vector<std::string> launch_args;  // the program's own argv, path first
    std::function<void()> before_exit;
    HttpSettings http;
    // A platform key to require instead of the fallback candidates.
    std::optional<std::string> target;
    // The newest signed manifest accepted before (none: none yet); an
    // older one is refused as a replay.
    std::optional<ManifestPublication> newest_accepted_manifest;
    // Told of each signed manifest the check accepts, so that the caller
    // keeps the newest for later checks.
    std::function<void(const ManifestPublication&)> on_manifest_accepted;
};

// `stop` is asked during every transfer of the check and between the
// endpoints; a stop ends the check with a Cancelled error at once, however
// many endpoints are left untried.
std::expected<std::optional<AvailableUpdate>, UpdateError> check_for_update(const CheckContext& context,
                                                                            const StopToken& stop);

// Refuses endpoints whose scheme is not https unless insecure transport is
// explicitly allowed.
std::expected<void, UpdateError> validate_updater_settings(const shell::UpdaterSettings& settings);

}  // namespace quorvane::updates
