#pragma once

#include <memory>
#include <optional>
#include <shell/runtime.hpp>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace shell {

class Window;

// The program's reference to the running application: cheap to copy and
// safe to use from any thread.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

    const AppConfig& config() const { return runtime_->config(); }
    std::vector<std::string> launch_args() const { return runtime_->launch_args(); }

    std::optional<Window> get_window(const std::string& label) const;

    // The managed value of type T. Asking for a type that was never managed
    // is a programming error.
    template <class T>
    T& state() const {
        if (T* value = runtime_->states().template find<T>()) return *value;
        throw std::logic_error(std::string("no managed state of type ") + typeid(T).name());
    }

    Result<> eval_script(const std::string& webview_label, const std::string& script) const {
        return runtime_->eval_script(webview_label, script);
    }
    Result<> build_tray(TrayIconOptions options) const { return runtime_->build_tray(std::move(options)); }
    void spawn(std::function<void()> task) const { runtime_->spawn(std::move(task)); }
    void show_message(MessageDialog dialog) const { runtime_->show_message(std::move(dialog)); }
    bool show_message_and_wait(MessageDialog dialog) const {
        return runtime_->show_message_and_wait(std::move(dialog));
    }
    ProgressWindowId open_progress(ProgressView view, std::function<void()> on_cancel) const {
        return runtime_->open_progress(std::move(view), std::move(on_cancel));
    }
    void update_progress(ProgressWindowId id, ProgressView view) const {
        runtime_->update_progress(id, std::move(view));
    }
    void close_progress(ProgressWindowId id) const { runtime_->close_progress(id); }
    Result<> open(const std::string& address) const { return runtime_->open_with_default_handler(address); }
    void exit(int code) const { runtime_->request_exit(code); }
    void cleanup_before_exit() const { runtime_->cleanup_before_exit(); }
    [[noreturn]] void restart() const { runtime_->restart(); }

    Runtime& runtime() const { return *runtime_; }

private:
    std::shared_ptr<Runtime> runtime_;
};

// A window looked up by label. Operations report failure (for example when
// the window is being destroyed) and callers may ignore it.
class Window {
public:
    Window(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    const AppHandle& app() const { return app_; }

    Result<> show() const { return app_.runtime().show_window(label_); }
    Result<> hide() const { return app_.runtime().hide_window(label_); }
    Result<> unminimize() const { return app_.runtime().unminimize_window(label_); }
    Result<> set_focus() const { return app_.runtime().focus_window(label_); }
    Result<bool> is_shown() const { return app_.runtime().is_window_shown(label_); }

private:
    AppHandle app_;
    std::string label_;
};

inline std::optional<Window> AppHandle::get_window(const std::string& label) const {
    if (!runtime_->has_window(label)) return std::nullopt;
    return Window(*this, label);
}

// A web view; in this shell each window holds exactly one, with the
// window's label.
class Webview {
public:
    Webview(AppHandle app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    const AppHandle& app() const { return app_; }
    Result<> eval(const std::string& script) const { return app_.eval_script(label_, script); }

private:
    AppHandle app_;
    std::string label_;
};

}  // namespace shell
