#pragma once

// The update the tests of the later steps start from: what a check of the
// installed Quorvane 0.1.0 hands over when it is offered the full package
// of 0.2.0 for Windows, before the test names its package and key.

#include "updates/update_types.hpp"

namespace quorvane::updates::testing {

inline AvailableUpdate offered_update() {
    AvailableUpdate update;
    update.version = "0.2.0";
    update.current_version = "0.1.0";
    update.package_name = "Quorvane";
    update.product_identifier = "ru.quorvane.desktop";
    update.platform_key = "windows-x86_64-nsis";
    update.launch_args = {"/opt/quorvane/quorvane"};
    return update;
}

}  // namespace quorvane::updates::testing
