#pragma once

// A shell runtime with no toolkit behind it, for tests of what the handlers
// and the update flow ask of the shell. Requests to windows, the tray, web
// views and the default opener are recorded in `calls` and succeed only for
// what the test says exists; dialogs are recorded and declined; tasks run at
// once on the calling thread. Tests that script dialogs, progress or threads
// derive from it. Header-only, so that the Windows cross builds take it too.

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <shell/runtime.hpp>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

class FakeRuntime : public shell::Runtime {
public:
    explicit FakeRuntime(shell::AppConfig config = {}, std::vector<std::string> launch_args = {"quorvane"})
        : config_(std::move(config)), launch_args_(std::move(launch_args)) {}

    // What the handlers asked for, in order ("show main", "open <address>",
    // "exit 0", ...). Read it once the calls are over.
    std::vector<std::string> calls;
    bool has_main = true;  // a window labelled "main" exists
    bool shown = true;     // and it is shown
    bool has_tray = true;
    std::optional<std::string> open_error;  // the default opener fails with this

    const shell::AppConfig& config() const override { return config_; }
    const shell::StateTable& states() const override { return states_; }
    shell::StateTable& managed_states() { return states_; }
    std::vector<std::string> launch_args() const override { return launch_args_; }

    bool has_window(const std::string& label) override { return has_main && label == "main"; }
    shell::Result<> show_window(const std::string& label) override { return window_request("show", label); }
    shell::Result<> hide_window(const std::string& label) override { return window_request("hide", label); }
    shell::Result<> unminimize_window(const std::string& label) override {
        return window_request("unminimize", label);
    }
    shell::Result<> focus_window(const std::string& label) override { return window_request("focus", label); }
    shell::Result<bool> is_window_shown(const std::string& label) override {
        if (!has_window(label)) return shell::fail("no window " + label);
        return shown;
    }
    shell::Result<> eval_script(const std::string& label, const std::string&) override {
        return window_request("eval", label);
    }
    shell::Result<> build_tray(shell::TrayIconOptions) override {
        if (!has_tray) return shell::fail("no tray");
        return record("tray");
    }
    shell::Result<> open_with_default_handler(const std::string& address) override {
        record("open " + address);
        if (open_error) return shell::fail(*open_error);
        return {};
    }

    void spawn(std::function<void()> task) override { task(); }
    void show_message(shell::MessageDialog) override { record("message"); }
    bool show_message_and_wait(shell::MessageDialog) override {
        record("message");
        return false;
    }
    void request_exit(int code) override { record("exit " + std::to_string(code)); }
    void cleanup_before_exit() override { record("cleanup"); }
    [[noreturn]] void restart() override { std::abort(); }

protected:
    shell::Result<> record(std::string what) {
        const std::lock_guard lock(calls_mutex_);
        calls.push_back(std::move(what));
        return {};
    }

private:
    shell::Result<> window_request(const std::string& what, const std::string& label) {
        if (!has_window(label)) return shell::fail("no window " + label);
        return record(what + " " + label);
    }

    shell::AppConfig config_;
    shell::StateTable states_;
    std::vector<std::string> launch_args_;
    std::mutex calls_mutex_;
};

}  // namespace quorvane::testing
