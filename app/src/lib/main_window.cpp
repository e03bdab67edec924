#include "lib/main_window.hpp"

#include "updates/flow/update_flow.hpp"

namespace quorvane {

void bring_main_window_forward(const shell::AppHandle& app) {
    auto window = app.get_window(kMainWindow);
    if (!window) return;
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
}

void restore_main_window(const shell::AppHandle& app) {
    auto window = app.get_window(kMainWindow);
    if (!window) return;
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

void hide_main_window(const shell::AppHandle& app) {
    if (auto window = app.get_window(kMainWindow)) (void)window->hide();
}

void quit_application(const shell::AppHandle& app) {
    // Stopped first, so that a download finishing during the shut-down can
    // never start the installer after the user chose to quit.
    updates::stop_update_for_quit(app);
    app.exit(0);
}

}  // namespace quorvane
