// The shell's own page operations: the app, event, path, window and webview
// groups. The permission check has already admitted the call; these run on a
// worker and reach the UI through the event loop.
#include "qt/qt_runtime.hpp"

#include "core/path_operations.hpp"
#include "core/user_data_dir.hpp"
#include "qt/desktop_theme.hpp"
#include "qt/runtime_calls.hpp"
#include "qt/shell_window.hpp"
#include "qt/ui_thread.hpp"

#include <QGuiApplication>
#include <QCursor>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <limits>
#include <map>
#include <optional>

namespace shell::qt {
namespace {

using nlohmann::json;

json size_of(int w, int h) { return {{"width", w}, {"height", h}}; }
json position_of(int x, int y) { return {{"x", x}, {"y", y}}; }

json monitor_of(const QScreen* screen) {
    if (!screen) return nullptr;
    auto g = screen->geometry();
    double scale = screen->devicePixelRatio();
    return {{"name", screen->name().toStdString()},
            {"size", size_of(static_cast<int>(g.width() * scale), static_cast<int>(g.height() * scale))},
            {"position", position_of(g.x(), g.y())},
            {"scaleFactor", scale}};
}

}  // namespace

// Reports a result or an error to the page.
static void answer(const Invocation& call, Result<json> result) {
    if (result) {
        call.resolve(std::move(*result));
    } else {
        call.reject(result.error().message);
    }
}

static void answer(const Invocation& call, Result<> done) {
    if (done) {
        call.resolve(nullptr);
    } else {
        call.reject(done.error().message);
    }
}

std::optional<Result<json>> run_from(const RuntimeCallTable& calls, const RuntimeCall& call) {
    const auto found = calls.find(call.operation);
    if (found == calls.end()) return std::nullopt;
    return found->second(call);
}

bool QtRuntime::run_core_operation(const std::string& group, const std::string& operation,
                                   const Invocation& call, const PageDocument& document) {
    const auto args = call.arguments();
    const auto& identity = config_.identity;

    static const std::map<std::string_view, RuntimeGroup> groups{
        {"app", run_app_call},
        {"event", run_event_call},
        {"resources", run_resource_call},
    };
    if (const auto found = groups.find(group); found != groups.end()) {
        auto result = found->second(RuntimeCall{*this, call, document, operation, args});
        if (!result) return false;
        answer(call, std::move(*result));
        return true;
    }

    if (group == "path") {
        auto context = user_path_context(identity.identifier);
        if (!context) return call.reject(context.error().message), true;
        answer(call, run_path_operation(operation, call.args(), *context));
        return true;
    }

    if (group == "window" || group == "webview") {
        // Operations that need no arguments accept whatever the page sent.
        Result<std::optional<std::string>> given_label = std::optional<std::string>();
        if (args.is_object()) given_label = args.optional_text("label");
        if (!given_label) return call.reject(given_label.error().message), true;
        auto label = given_label->value_or(call.origin().window_label);
        // Decoded here, off the event loop: a bad argument is the page's
        // error, never an exception on the UI thread.
        std::optional<QPoint> point;
        if (operation == "monitor_from_point") {
            constexpr std::int64_t coordinate_limit = 1'000'000;
            auto x = args.integer("x", -coordinate_limit, coordinate_limit);
            if (!x) return call.reject(x.error().message), true;
            auto y = args.integer("y", -coordinate_limit, coordinate_limit);
            if (!y) return call.reject(y.error().message), true;
            point = QPoint(static_cast<int>(*x), static_cast<int>(*y));
        }
        if (operation == "get_all_windows" || operation == "get_all_webviews") {
            return call.resolve(window_labels()), true;
        }
        if (operation == "show") return answer(call, show_window(label)), true;
        if (operation == "hide") return answer(call, hide_window(label)), true;
        if (operation == "set_focus") return answer(call, focus_window(label)), true;
        if (operation == "unminimize") {
            return answer(call, unminimize_window(label)), true;
        }
        auto result = run_on_ui([&]() -> std::optional<Result<json>> {
            auto* window = find_window(label);
            if (!window) return Result<json>(std::unexpected(Error{"no window with the label " + label}));
            auto geometry = window->geometry();
            auto frame = window->frameGeometry();
            auto* screen = window->screen();
            auto flags = window->windowFlags();
            if (operation == "is_visible") return json(window->isVisible());
            if (operation == "is_minimized") return json(window->isMinimized());
            if (operation == "is_maximized") return json(window->isMaximized());
            if (operation == "is_fullscreen") return json(window->isFullScreen());
            if (operation == "is_focused") return json(window->isActiveWindow());
            if (operation == "is_enabled") return json(window->isEnabled());
            if (operation == "is_decorated") return json(!(flags & Qt::FramelessWindowHint));
            if (operation == "is_resizable") return json(window->minimumSize() != window->maximumSize());
            if (operation == "is_maximizable") return json(static_cast<bool>(flags & Qt::WindowMaximizeButtonHint));
            if (operation == "is_minimizable") return json(static_cast<bool>(flags & Qt::WindowMinimizeButtonHint));
            if (operation == "is_closable") return json(static_cast<bool>(flags & Qt::WindowCloseButtonHint));
            if (operation == "is_always_on_top") return json(static_cast<bool>(flags & Qt::WindowStaysOnTopHint));
            if (operation == "title") return json(window->windowTitle().toStdString());
            if (operation == "inner_size" || operation == "webview_size") {
                return size_of(geometry.width(), geometry.height());
            }
            if (operation == "outer_size") return size_of(frame.width(), frame.height());
            if (operation == "inner_position" || operation == "webview_position") {
                return position_of(geometry.x(), geometry.y());
            }
            if (operation == "outer_position") return position_of(frame.x(), frame.y());
            if (operation == "scale_factor") return json(window->devicePixelRatioF());
            if (operation == "theme") return json(desktop_color_scheme());
            if (operation == "current_monitor") return monitor_of(screen);
            if (operation == "primary_monitor") return monitor_of(QGuiApplication::primaryScreen());
            if (operation == "available_monitors") {
                json monitors = json::array();
                for (auto* s : QGuiApplication::screens()) monitors.push_back(monitor_of(s));
                return monitors;
            }
            if (operation == "monitor_from_point") {
                return monitor_of(QGuiApplication::screenAt(*point));
            }
            if (operation == "cursor_position") return position_of(QCursor::pos().x(), QCursor::pos().y());
            if (operation == "internal_toggle_maximize") {
                window->isMaximized() ? window->showNormal() : window->showMaximized();
                return json(nullptr);
            }
            if (operation == "internal_toggle_devtools") {
                // Developer tools are not part of this application's pages.
                return Result<json>(std::unexpected(Error{"developer tools are not available in this application"}));
            }
            if (operation == "activity_name" || operation == "scene_identifier") {
                return Result<json>(std::unexpected(Error{operation + " exists only on mobile systems"}));
            }
            return std::nullopt;
        });
        if (!result) return false;
        answer(call, std::move(*result));
        return true;
    }

    if (PageUi::has_group(group)) return run_page_ui_operation(group, operation, call, document);
    return false;
}

}  // namespace shell::qt
