#pragma once

#include <shell/events.hpp>

#include <string>
#include <vector>

namespace quorvane {

// Closing the window only hides it: the page, the tray and the process stay.
void on_window_event(const shell::Window& window, shell::WindowEvent& event);

// Another launch of the program brings the running window forward; its
// arguments and working folder are ignored.
void on_second_launch(const shell::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quorvane
