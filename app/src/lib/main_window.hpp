#pragma once

#include <shell/app_handle.hpp>

namespace quorvane {

inline constexpr const char* kMainWindow = "main";

// The window operations the handlers share. Each looks the main window up by
// label, does nothing when it is absent, and ignores every failure.

// Second launch: show, unminimize, focus.
void bring_main_window_forward(const shell::AppHandle& app);
// Tray: unminimize, show, focus.
void restore_main_window(const shell::AppHandle& app);
void hide_main_window(const shell::AppHandle& app);
void quit_application(const shell::AppHandle& app);

}  // namespace quorvane
