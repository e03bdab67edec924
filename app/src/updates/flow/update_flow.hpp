#pragma once

#include <shell/app_handle.hpp>
#include <string>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// Starts an update check unless one is running; returns at once. Call on the
// event-loop thread: the automatic check at start-up passes manual = false,
// the tray's "check for updates" passes true. A manual request during a
// running check is answered with a notice; an automatic one is dropped.
void start_update_check(shell::AppHandle app, bool manual);

// The background check task: check, ask, download and install, tell the
// user what they need to know, then release the running flag.
void run_update_check(shell::AppHandle app, bool manual);

// The same with transport settings of the caller's: tests run the real flow
// against a local server that only a test CA vouches for. The program
// always uses the defaults; no configuration reaches these.
void start_update_check(shell::AppHandle app, bool manual, HttpSettings http);
void run_update_check(shell::AppHandle app, bool manual, HttpSettings http);

// Called when the user quits: the running update, if any, stops as if
// cancelled (its download is kept for a resume), and none starts or is
// handed off afterwards.
void stop_update_for_quit(const shell::AppHandle& app);

// A failed check: always a warning record; a dialog only when the user asked.
void report_check_failure(const shell::AppHandle& app, bool manual, const std::string& error_text);

}  // namespace quorvane::updates
