/*
 * Builds the tray icon and answers its events. Menu items are told apart only by their id strings,
 * so the ids in build_tray_menu and the comparisons in on_tray_menu must change together: an id
 * without a match does nothing and reports nothing.
 */
#include "lib/tray_menu.hpp"

#include "lib/main_window.hpp"
#include "updates/flow/update_flow.hpp"

namespace quorvane {

shell::Result<> build_tray_menu(const shell::AppHandle& app) {
    shell::TrayIconSpec tray;
    tray.id = "main-tray";
    tray.menu.items = {
        {"show", "Показать", true, std::nullopt},
        {"hide", "Свернуть", true, std::nullopt},
        {"check_updates", "Проверить обновления", true, std::nullopt},
        {"quit", "Выход", true, std::nullopt},
    };
    tray.icon = app.config().default_window_icon;
    // Empty pixels end set-up here with a clear message, before the shell is asked for a tray.
    if (tray.icon.rgba.empty()) return shell::fail("the configuration has no default window icon");
    // Keeps the left button free for the toggle in on_tray_click.
    tray.menu_on_left_click = false;
    tray.on_menu_event = on_tray_menu;
    tray.on_tray_event = on_tray_click;
    return app.build_tray(std::move(tray));
}

void on_tray_menu(const shell::AppHandle& app, const std::string& item_id) {
    if (item_id == "show") {
        restore_main_window(app);
    } else if (item_id == "hide") {
        hide_main_window(app);
    } else if (item_id == "check_updates") {
        updates::start_update_check(app, true);
    } else if (item_id == "quit") {
        quit_application(app);
    }
}

void on_tray_click(const shell::AppHandle& app, const shell::TrayEvent& event) {
    if (event.kind != shell::TrayEvent::Kind::Click || event.button != shell::MouseButton::Left ||
        event.state != shell::ButtonState::Released) {
        return;
    }
    auto window = app.get_window(kMainWindow);
    if (!window) return;
    // The query can fail; an unknown state counts as hidden, so the click brings the window up.
    auto shown = window->is_shown();
    if (shown && *shown) {
        (void)window->hide();
    } else {
        restore_main_window(app);
    }
}

}  // namespace quorvane
