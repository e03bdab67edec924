#pragma once

// The shell's runtime for a program with no GUI toolkit: every dialog is
// appended to a record file (title, message, a line "--") and answered from
// a script; background tasks run at once on the calling thread; there is no
// window, tray or default opener.

#include <filesystem>
#include <optional>
#include <quorvane/testing/fake_runtime.hpp>
#include <string>
#include <vector>

namespace quorvane::wine_tests {

class ScriptedDialogs : public testing::FakeRuntime {
public:
    // answers: one per waited-for dialog, in order ("accept" or anything
    // else for declining); when they run out, every dialog is declined.
    ScriptedDialogs(shell::AppConfig config, std::vector<std::string> launch_args,
                    std::optional<std::filesystem::path> record, std::vector<std::string> answers);

    void show_message(shell::MessageDialog dialog) override;
    bool show_message_and_wait(shell::MessageDialog dialog) override;

    void request_exit(int code) override;
    [[noreturn]] void restart() override;

private:
    void record_dialog(const shell::MessageDialog& dialog);

    std::optional<std::filesystem::path> record_;
    std::vector<std::string> answers_;
    std::size_t answered_ = 0;
};

}  // namespace quorvane::wine_tests
