#pragma once

#include <shell/dialog.hpp>
#include <string>

namespace quorvane::updates {

// The update flow's dialogs. None has an owner window; those without a
// choice carry a single OK button labelled by the system.

// A manual request arrived while a check is running.
shell::MessageDialog already_running_notice();
// A manual check failed; the update service's text follows an empty line.
shell::MessageDialog check_failure_dialog(const std::string& error_text);
// A manual check found nothing newer.
shell::MessageDialog up_to_date_notice();
// A newer version is offered; only the accept button counts as consent.
shell::MessageDialog update_offer(const std::string& version);
// Download, verification or installation failed.
shell::MessageDialog install_failure_dialog(const std::string& error_text);

}  // namespace quorvane::updates
