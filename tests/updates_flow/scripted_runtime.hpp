#pragma once

// A shell runtime for the update flow's tests: dialogs are recorded and
// answered from a script, tasks run on real threads (optionally held back
// until released), and the update check state is managed as at start-up.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <quorvane/testing/fake_runtime.hpp>
#include <shell/app_handle.hpp>
#include <shell/runtime.hpp>
#include <thread>
#include <vector>

namespace quorvane::updates::testing {

// One progress window's life as the flow drove it.
struct ProgressRecord {
    std::vector<shell::ProgressView> views;  // the opening view, then each update
    bool closed = false;
    std::function<void()> on_cancel;
};

struct ShownDialog {
    shell::MessageDialog dialog;
    bool waited = false;  // shown with show_message_and_wait
};

class ScriptedRuntime : public quorvane::testing::FakeRuntime {
public:
    explicit ScriptedRuntime(shell::AppConfig config);
    ~ScriptedRuntime() override;

    // The answer the next waited-for dialog gets (true: accept or OK). A
    // dialog shown with no answer queued waits until one is given.
    void answer(bool accept);
    // Tasks spawned from now on wait for release_tasks() before running.
    void hold_tasks();
    void release_tasks();
    // Waits for every spawned task to end.
    void join_tasks();
    // Blocks until at least `count` dialogs were shown; false if that does
    // not happen within a generous safety limit (a hung flow fails instead
    // of hanging the test run).
    bool wait_for_dialogs(std::size_t count);

    std::vector<ShownDialog> dialogs() const;
    std::vector<ProgressRecord> progress_windows() const;
    // Blocks until some progress window has shown at least `count` views.
    bool wait_for_progress_views(std::size_t count);
    // The user presses "cancel" in the newest progress window.
    void cancel_progress();
    std::size_t spawned_tasks() const;
    std::size_t cleanups() const;
    // The user presses "cancel" the moment a progress window shows `message`.
    void cancel_when_shown(std::string message);
    // A hand-off ends the test process with status 3 instead of letting the
    // hand-off end it with status 0, which would read as a passed test.
    void forbid_hand_off();

    void spawn(std::function<void()> task) override;
    void show_message(shell::MessageDialog dialog) override;
    shell::ProgressWindowId open_progress(shell::ProgressView view, std::function<void()> on_cancel) override;
    void update_progress(shell::ProgressWindowId id, shell::ProgressView view) override;
    void close_progress(shell::ProgressWindowId id) override;
    bool show_message_and_wait(shell::MessageDialog dialog) override;

    void request_exit(int) override;
    void cleanup_before_exit() override;
    [[noreturn]] void restart() override;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ShownDialog> dialogs_;
    std::vector<ProgressRecord> progress_;  // index = id - 1
    std::deque<bool> answers_;
    bool holding_tasks_ = false;
    std::size_t cleanups_ = 0;
    std::optional<std::string> cancel_on_message_;
    bool hand_off_forbidden_ = false;
    std::vector<std::thread> tasks_;
};

// An application handle over a fresh scripted runtime.
struct ScriptedApp {
    std::shared_ptr<ScriptedRuntime> runtime;
    shell::AppHandle handle;
};
ScriptedApp make_scripted_app(shell::AppConfig config);

}  // namespace quorvane::updates::testing
