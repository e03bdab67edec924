#pragma once

#include <functional>
#include <optional>
#include <shell/icon.hpp>
#include <string>
#include <vector>

namespace shell {

// A declaration is enough here, because the handler types take it only by reference.
class AppHandle;

struct MenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

struct Menu {
    std::vector<MenuItem> items;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Released;
};

using MenuEventHandler = std::function<void(const AppHandle&, const std::string& item_id)>;
using TrayEventHandler = std::function<void(const AppHandle&, const TrayEvent&)>;

// The application's own tray icon: what it shows, and where its clicks
// and menu choices go.
struct TrayIconOptions {
    std::string id;
    Icon icon;
    std::optional<std::string> tooltip;
    Menu menu;
    bool menu_on_left_click = true;
    // Both handlers start out empty, and calling an empty std::function throws
    // std::bad_function_call, so test them before a call.
    MenuEventHandler on_menu_event;
    TrayEventHandler on_tray_event;
};

}  // namespace shell
