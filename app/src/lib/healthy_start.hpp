#pragma once

#include <shell/app_handle.hpp>

namespace quorvane {

// The main window has painted its first page: this version starts. An
// installer that has just started it waits for the mark this leaves, and
// puts the previous version back without it. Written off the event loop,
// so the window never waits for the disk.
void mark_start_healthy(const shell::Webview& webview);

}  // namespace quorvane
