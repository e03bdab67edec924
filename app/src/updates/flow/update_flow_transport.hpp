#pragma once

// Internal: lets tests run the real flow against a local server whose
// certificate only a test CA vouches for. The program itself always uses the
// default transport settings; this is never reachable from configuration.

#include <shell/app_handle.hpp>

#include "updates/update_types.hpp"

namespace quorvane::updates::flow_transport {

void start_update_check(shell::AppHandle app, bool manual, HttpSettings http);
void run_update_check(shell::AppHandle app, bool manual, HttpSettings http);

}  // namespace quorvane::updates::flow_transport
