/*
 * Plays the user's part in message dialogs: each dialog is appended to the record file, and the
 * waiting kind then takes the next scripted answer.
 */
#include "scripted_dialogs.hpp"

#include <cstdlib>
#include <fstream>
#include <utility>

namespace quorvane::wine_tests {

ScriptedDialogs::ScriptedDialogs(shell::AppConfig config, std::vector<std::string> launch_args,
                                 std::optional<std::filesystem::path> record,
                                 std::vector<std::string> answers)
    : FakeRuntime(std::move(config), std::move(launch_args)),
      record_(std::move(record)),
      answers_(std::move(answers)) {
    has_main = false;
    has_tray = false;
    open_error = "no opener";
}

void ScriptedDialogs::record_dialog(const shell::MessageDialog& dialog) {
    if (!record_) return;
    // The stream is closed again after each dialog, so earlier entries are already in the file
    // when std::exit ends the process.
    std::ofstream(*record_, std::ios::binary | std::ios::app) << dialog.title << '\n'
                                                              << dialog.message << "\n--\n";
}

void ScriptedDialogs::show_message(shell::MessageDialog dialog) { record_dialog(dialog); }

bool ScriptedDialogs::show_message_and_wait(shell::MessageDialog dialog) {
    record_dialog(dialog);
    // With the answers "accept" and "no", three waited-for dialogs return true, false and false.
    // Dialogs shown without waiting use up no answer.
    if (answered_ >= answers_.size()) return false;
    return answers_[answered_++] == "accept";
}

void ScriptedDialogs::request_exit(int code) { std::exit(code); }

void ScriptedDialogs::restart() { std::exit(0); }

}  // namespace quorvane::wine_tests
