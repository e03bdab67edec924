/*
 * Keeps the program running when its window is closed, by hiding the window and cancelling the
 * close, and shows it again on a second launch.
 */
#include "lib/window_lifecycle.hpp"

#include "lib/main_window.hpp"

namespace quorvane {

void on_window_event(const shell::Window& window, shell::WindowEvent& event) {
    if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
    (void)window.hide();
    event.prevent_close();
}

void on_second_launch(const shell::AppHandle& app, const std::vector<std::string>&, const std::string&) {
    bring_main_window_forward(app);
}

}  // namespace quorvane
