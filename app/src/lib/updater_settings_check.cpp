/*
 * Runs the update check's own endpoint validation and passes on just the text of its error.
 */
#include "lib/updater_settings_check.hpp"

#include "updates/check/check_for_update.hpp"

namespace quorvane {

shell::Result<> check_updater_settings(const shell::UpdaterSettings& settings) {
    if (auto valid = updates::validate_updater_settings(settings); !valid)
        return shell::fail(valid.error().text);
    return {};
}

}  // namespace quorvane
