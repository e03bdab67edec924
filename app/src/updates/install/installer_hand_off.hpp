#pragma once

#include <functional>

#include "updates/install/installer_command.hpp"

namespace quorvane::updates {

// The point of no return: runs the before-exit hook (if any), asks the
// system to start the installer and ends the process with status 0 whether
// or not the start succeeded, since the program must not keep running
// while its files are replaced.
[[noreturn]] void hand_off_to_installer(const InstallerCommand& command,
                                        const std::function<void()>& before_exit);

}  // namespace quorvane::updates
