#pragma once

// The shell's runtime for a program with no GUI toolkit: every dialog is
// appended to a record file (title, message, a line "--") and answered from
// a script; background tasks run at once on the calling thread.

#include <filesystem>
#include <optional>
#include <shell/runtime.hpp>
#include <string>
#include <vector>

namespace quorvane::wine_tests {

class ScriptedDialogs : public shell::Runtime {
public:
    // answers: one per waited-for dialog, in order ("accept" or anything
    // else for declining); when they run out, every dialog is declined.
    ScriptedDialogs(shell::AppConfig config, std::vector<std::string> launch_args,
                    std::optional<std::filesystem::path> record, std::vector<std::string> answers);

    const shell::AppConfig& config() const override { return config_; }
    const shell::StateTable& states() const override { return states_; }
    std::vector<std::string> launch_args() const override { return launch_args_; }

    bool has_window(const std::string&) override { return false; }
    shell::Result<> show_window(const std::string&) override { return shell::fail("no windows"); }
    shell::Result<> hide_window(const std::string&) override { return shell::fail("no windows"); }
    shell::Result<> unminimize_window(const std::string&) override { return shell::fail("no windows"); }
    shell::Result<> focus_window(const std::string&) override { return shell::fail("no windows"); }
    shell::Result<bool> is_window_shown(const std::string&) override { return shell::fail("no windows"); }
    shell::Result<> eval_script(const std::string&, const std::string&) override {
        return shell::fail("no web views");
    }
    shell::Result<> build_tray(shell::TrayIconSpec) override { return shell::fail("no tray"); }
    shell::Result<> open_with_default_handler(const std::string&) override {
        return shell::fail("no opener");
    }

    void spawn(std::function<void()> task) override { task(); }
    void show_message(shell::MessageDialog dialog) override;
    bool show_message_and_wait(shell::MessageDialog dialog) override;

    void request_exit(int code) override;
    void cleanup_before_exit() override {}
    [[noreturn]] void restart() override;

    shell::StateTable& managed_states() { return states_; }

private:
    void record(const shell::MessageDialog& dialog);

    shell::AppConfig config_;
    shell::StateTable states_;
    std::vector<std::string> launch_args_;
    std::optional<std::filesystem::path> record_;
    std::vector<std::string> answers_;
    std::size_t answered_ = 0;
};

}  // namespace quorvane::wine_tests
