#include "updates/install/installer_hand_off.hpp"

#include <shell/platform.hpp>

namespace quorvane::updates {

void hand_off_to_installer(const InstallerCommand& command, const std::function<void()>& before_exit) {
    if (before_exit) before_exit();
    shell::platform::start_program(command.program, command.parameters);
    shell::platform::end_process(0);
}

}  // namespace quorvane::updates
