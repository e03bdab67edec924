#pragma once

#include <shell/app_handle.hpp>
#include <shell/tray.hpp>
#include <string>

namespace quorvane {

// Builds the tray icon and its menu.
shell::Result<> build_tray_menu(const shell::AppHandle& app);

void on_tray_menu(const shell::AppHandle& app, const std::string& item_id);
// A left-button release toggles the main window; nothing else does anything.
void on_tray_click(const shell::AppHandle& app, const shell::TrayEvent& event);

}  // namespace quorvane
