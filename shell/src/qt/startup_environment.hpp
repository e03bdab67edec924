#pragma once

#include <shell/error.hpp>
#include <string>

namespace shell::qt {

// Run first, before the web view, the toolkit or any HTTP client exists.
// Removes the variables that would change what the web view and the updater
// do behind the configuration's back, and refuses a display platform that
// serves the window to the network.
Result<> make_startup_environment_safe();

// Checked again once the toolkit has chosen its platform, whatever chose it.
Result<> refuse_network_display(const std::string& platform_in_use);

}  // namespace shell::qt
