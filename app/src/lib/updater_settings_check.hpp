#pragma once

#include <shell/error.hpp>
#include <shell/updater_settings.hpp>

namespace quorvane {

// Start-up's check of the update settings: the same endpoint parsing and
// https rule the update check itself uses, so "HTTPS://host/…" is accepted
// wherever it works.
shell::Result<> check_updater_settings(const shell::UpdaterSettings& settings);

}  // namespace quorvane
