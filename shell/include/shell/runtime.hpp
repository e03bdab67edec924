#pragma once

#include <functional>
#include <shell/config.hpp>
#include <shell/dialog.hpp>
#include <shell/error.hpp>
#include <shell/progress.hpp>
#include <shell/state_table.hpp>
#include <shell/tray.hpp>
#include <string>
#include <vector>

namespace shell {

// What a running application offers its handles. The toolkit backend
// implements it; tests implement it with scripted behaviour. Every member
// may be called from any thread.
class Runtime {
public:
    virtual ~Runtime() = default;

    virtual const AppConfig& config() const = 0;
    virtual const StateTable& states() const = 0;
    // The program's own command line as it was started (first entry: its path).
    virtual std::vector<std::string> launch_args() const = 0;

    virtual bool has_window(const std::string& label) = 0;
    virtual Result<> show_window(const std::string& label) = 0;
    virtual Result<> hide_window(const std::string& label) = 0;
    virtual Result<> unminimize_window(const std::string& label) = 0;
    virtual Result<> focus_window(const std::string& label) = 0;
    // A minimized window counts as shown.
    virtual Result<bool> is_window_shown(const std::string& label) = 0;

    virtual Result<> eval_script(const std::string& webview_label, const std::string& script) = 0;

    virtual Result<> build_tray(TrayIconOptions options) = 0;

    // Runs a detached task on the worker pool: never joined, never cancelled.
    virtual void spawn(std::function<void()> task) = 0;

    virtual void show_message(MessageDialog dialog) = 0;
    // Blocks the calling worker until the user closes the dialog; the event
    // loop stays live. True only for the accept button (OK when single).
    virtual bool show_message_and_wait(MessageDialog dialog) = 0;

    // A small progress window without an owner, not modal: the rest of the
    // application keeps working. on_cancel runs once, on the event-loop
    // thread, when the user presses the cancel button or closes the window,
    // and never after close_progress. Updates and closing are queued in
    // order behind the opening; a runtime without windows ignores them.
    virtual ProgressWindowId open_progress(ProgressView view, std::function<void()> on_cancel) {
        (void)view;
        (void)on_cancel;
        return 0;
    }
    virtual void update_progress(ProgressWindowId id, ProgressView view) {
        (void)id;
        (void)view;
    }
    virtual void close_progress(ProgressWindowId id) { (void)id; }

    // Opens an address or path with the system's default handler.
    virtual Result<> open_with_default_handler(const std::string& address) = 0;

    virtual void request_exit(int code) = 0;
    // Releases what the shell holds (tray icon, single-instance lock, windows)
    // and returns on the calling thread.
    virtual void cleanup_before_exit() = 0;
    [[noreturn]] virtual void restart() = 0;
};

}  // namespace shell
