// The window and webview groups of page operations: what a page may learn
// about its window and the screens, and the few changes it may make to its
// window. A window is read on the event-loop thread, where it lives.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "qt/desktop_theme.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/runtime_calls.hpp"
#include "qt/shell_window.hpp"
#include "qt/ui_thread.hpp"

namespace shell::qt {
namespace {

using Json = nlohmann::json;
using Answer = std::optional<Result<Json>>;

// A call of the groups with the label of the window it is about, read before
// the operation is looked up.
struct WindowCall {
    const RuntimeCall& call;
    const std::string& label;
};

// Nothing when there is no answer: the event loop is gone.
using WindowCallHandler = Answer (*)(const WindowCall& call);

Json size_of(int w, int h) { return {{"width", w}, {"height", h}}; }
Json position_of(int x, int y) { return {{"x", x}, {"y", y}}; }

Json monitor_of(const QScreen* screen) {
    if (!screen) return nullptr;
    auto g = screen->geometry();
    double scale = screen->devicePixelRatio();
    return {{"name", screen->name().toStdString()},
            {"size", size_of(static_cast<int>(g.width() * scale), static_cast<int>(g.height() * scale))},
            {"position", position_of(g.x(), g.y())},
            {"scaleFactor", scale}};
}

// What `read` answers for the call's window, read on the event-loop thread.
// Every reading needs the window, even one that would not look at it.
template <class Read>
Answer read_window(const WindowCall& call, Read read) {
    return run_on_ui([&]() -> Answer {
        auto* window = call.call.runtime.find_window(call.label);
        if (!window) return Result<Json>(fail("no window with the label " + call.label));
        return read(*window);
    });
}

using WindowReader = Result<Json> (*)(ShellWindow& window);

template <WindowReader read>
Answer reads(const WindowCall& call) {
    return read_window(call, read);
}

template <bool (QWidget::*state)() const>
Result<Json> window_state(ShellWindow& window) {
    return Json((window.*state)());
}

template <Qt::WindowType hint>
Result<Json> has_hint(ShellWindow& window) {
    return Json(static_cast<bool>(window.windowFlags() & hint));
}

Result<Json> is_decorated(ShellWindow& window) {
    return Json(!(window.windowFlags() & Qt::FramelessWindowHint));
}

Result<Json> is_resizable(ShellWindow& window) { return Json(window.minimumSize() != window.maximumSize()); }

Result<Json> title(ShellWindow& window) { return Json(window.windowTitle().toStdString()); }

Result<Json> inner_size(ShellWindow& window) {
    return size_of(window.geometry().width(), window.geometry().height());
}

Result<Json> outer_size(ShellWindow& window) {
    const auto frame = window.frameGeometry();
    return size_of(frame.width(), frame.height());
}

Result<Json> inner_position(ShellWindow& window) {
    return position_of(window.geometry().x(), window.geometry().y());
}

Result<Json> outer_position(ShellWindow& window) {
    const auto frame = window.frameGeometry();
    return position_of(frame.x(), frame.y());
}

Result<Json> scale_factor(ShellWindow& window) { return Json(window.devicePixelRatioF()); }

Result<Json> theme(ShellWindow&) { return Json(desktop_color_scheme()); }

Result<Json> current_monitor(ShellWindow& window) { return monitor_of(window.screen()); }

Result<Json> primary_monitor(ShellWindow&) { return monitor_of(QGuiApplication::primaryScreen()); }

Result<Json> available_monitors(ShellWindow&) {
    Json monitors = Json::array();
    for (auto* screen : QGuiApplication::screens()) monitors.push_back(monitor_of(screen));
    return monitors;
}

Result<Json> cursor_position(ShellWindow&) { return position_of(QCursor::pos().x(), QCursor::pos().y()); }

Result<Json> toggle_maximize(ShellWindow& window) {
    window.isMaximized() ? window.showNormal() : window.showMaximized();
    return Json(nullptr);
}

// Developer tools are not part of this application's pages.
Result<Json> no_devtools(ShellWindow&) {
    return fail("developer tools are not available in this application");
}

Answer mobile_only(const WindowCall& call) {
    return read_window(call, [&call](ShellWindow&) -> Result<Json> {
        return fail(std::string(call.call.operation) + " exists only on mobile systems");
    });
}

// {x, y}. Decoded here, off the event loop: a bad argument is the page's
// error, never an exception on the UI thread. The bounds keep every point
// within Qt's coordinates.
Answer monitor_from_point(const WindowCall& call) {
    constexpr std::int64_t coordinate_limit = 1'000'000;
    auto x = call.call.args.integer("x", -coordinate_limit, coordinate_limit);
    if (!x) return Result<Json>(std::unexpected(x.error()));
    auto y = call.call.args.integer("y", -coordinate_limit, coordinate_limit);
    if (!y) return Result<Json>(std::unexpected(y.error()));
    const QPoint point(static_cast<int>(*x), static_cast<int>(*y));
    return read_window(
        call, [point](ShellWindow&) -> Result<Json> { return monitor_of(QGuiApplication::screenAt(point)); });
}

Answer all_labels(const WindowCall& call) { return Result<Json>(Json(call.call.runtime.window_labels())); }

using WindowChange = Result<> (QtRuntime::*)(const std::string& label);

// Through the runtime, which shows, hides and raises windows for the
// application as well.
template <WindowChange change>
Answer changes(const WindowCall& call) {
    auto changed = (call.call.runtime.*change)(call.label);
    if (!changed) return Result<Json>(std::unexpected(changed.error()));
    return Result<Json>(Json(nullptr));
}

}  // namespace

std::optional<Result<Json>> run_window_call(const RuntimeCall& call) {
    static const std::map<std::string_view, WindowCallHandler> calls{
        {"get_all_windows", all_labels},
        {"get_all_webviews", all_labels},
        {"show", changes<&QtRuntime::show_window>},
        {"hide", changes<&QtRuntime::hide_window>},
        {"set_focus", changes<&QtRuntime::focus_window>},
        {"unminimize", changes<&QtRuntime::unminimize_window>},
        {"is_visible", reads<window_state<&QWidget::isVisible>>},
        {"is_minimized", reads<window_state<&QWidget::isMinimized>>},
        {"is_maximized", reads<window_state<&QWidget::isMaximized>>},
        {"is_fullscreen", reads<window_state<&QWidget::isFullScreen>>},
        {"is_focused", reads<window_state<&QWidget::isActiveWindow>>},
        {"is_enabled", reads<window_state<&QWidget::isEnabled>>},
        {"is_decorated", reads<is_decorated>},
        {"is_resizable", reads<is_resizable>},
        {"is_maximizable", reads<has_hint<Qt::WindowMaximizeButtonHint>>},
        {"is_minimizable", reads<has_hint<Qt::WindowMinimizeButtonHint>>},
        {"is_closable", reads<has_hint<Qt::WindowCloseButtonHint>>},
        {"is_always_on_top", reads<has_hint<Qt::WindowStaysOnTopHint>>},
        {"title", reads<title>},
        {"inner_size", reads<inner_size>},
        {"webview_size", reads<inner_size>},
        {"outer_size", reads<outer_size>},
        {"inner_position", reads<inner_position>},
        {"webview_position", reads<inner_position>},
        {"outer_position", reads<outer_position>},
        {"scale_factor", reads<scale_factor>},
        {"theme", reads<theme>},
        {"current_monitor", reads<current_monitor>},
        {"primary_monitor", reads<primary_monitor>},
        {"available_monitors", reads<available_monitors>},
        {"monitor_from_point", monitor_from_point},
        {"cursor_position", reads<cursor_position>},
        {"internal_toggle_maximize", reads<toggle_maximize>},
        {"internal_toggle_devtools", reads<no_devtools>},
        {"activity_name", mobile_only},
        {"scene_identifier", mobile_only},
    };
    // Operations that need no arguments accept whatever the page sent.
    Result<std::optional<std::string>> given_label = std::optional<std::string>();
    if (call.args.is_object()) given_label = call.args.optional_text("label");
    if (!given_label) return Result<Json>(std::unexpected(given_label.error()));
    const auto label = given_label->value_or(call.invocation.origin().window_label);
    const WindowCall window_call{call, label};
    const auto found = calls.find(call.operation);
    if (found != calls.end()) return found->second(window_call);
    // A missing window is the answer before an unknown operation is, as for
    // every reading.
    return read_window(window_call, [](ShellWindow&) -> Answer { return std::nullopt; });
}

}  // namespace shell::qt
