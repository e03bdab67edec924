/*
 * Plays the application shell for the update flow: tasks run on real threads, dialogs and progress
 * windows are recorded instead of shown, and questions take their replies from a queue the test
 * fills. One mutex guards the recorded and scripted state, and one condition variable wakes the
 * waits on it. A test usually queues its answers, starts the flow, calls join_tasks and then reads
 * the records. Cancel callbacks are run after the mutex is released.
 */
#include "scripted_runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "updates/flow/update_check_state.hpp"

namespace quorvane::updates::testing {

namespace {
// Only a broken flow gets anywhere near this.
constexpr auto safety_limit = std::chrono::seconds(60);
}  // namespace

ScriptedRuntime::ScriptedRuntime(shell::AppConfig config)
    : FakeRuntime(std::move(config), {"/opt/quorvane/quorvane", "--flag"}) {
    // The flow runs with no window, tray or opener.
    has_main = false;
    has_tray = false;
    open_error = "no opener";
    // The flow finds its in-progress state through the application, so it has to be present before
    // a check starts.
    managed_states().insert(std::make_shared<UpdateCheckState>());
}

// Tasks use this object's members, so they must end before those are destroyed.
ScriptedRuntime::~ScriptedRuntime() { join_tasks(); }

// An answer may be queued before its dialog appears; questions take answers in the order given.
void ScriptedRuntime::answer(bool accept) {
    std::lock_guard lock(mutex_);
    answers_.push_back(accept);
    changed_.notify_all();
}

// Affects tasks that have not yet begun their work; one already past the gate runs on.
void ScriptedRuntime::hold_tasks() {
    std::lock_guard lock(mutex_);
    holding_tasks_ = true;
}

void ScriptedRuntime::release_tasks() {
    std::lock_guard lock(mutex_);
    holding_tasks_ = false;
    changed_.notify_all();
}

void ScriptedRuntime::join_tasks() {
    // Held tasks would never finish, and the joins below would hang.
    release_tasks();
    std::vector<std::thread> tasks;
    {
        std::lock_guard lock(mutex_);
        // The threads are taken out under the lock but joined without it, because the tasks need
        // the mutex to finish. Afterwards spawned_tasks() counts from zero again.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task.join();
}

bool ScriptedRuntime::wait_for_dialogs(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Dialogs shown before the call count too, as the condition looks at the stored list. The
    // result is false if the limit passes first.
    return changed_.wait_for(lock, safety_limit, [&] { return dialogs_.size() >= count; });
}

std::vector<ShownDialog> ScriptedRuntime::dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
}

std::size_t ScriptedRuntime::spawned_tasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::size_t ScriptedRuntime::cleanups() const {
    std::lock_guard lock(mutex_);
    return cleanups_;
}

void ScriptedRuntime::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // The new thread needs the mutex that spawn still holds, so its task is listed before the work
    // can begin.
    tasks_.emplace_back([this, task = std::move(task)] {
        {
            std::unique_lock wait_lock(mutex_);
            changed_.wait(wait_lock, [&] { return !holding_tasks_; });
        }
        task();
    });
}

std::vector<ProgressRecord> ScriptedRuntime::progress_windows() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

// Waits until a single window has this many views, its opening view included; two windows with two
// views each don't satisfy a count of three.
bool ScriptedRuntime::wait_for_progress_views(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, safety_limit, [&] {
        return std::any_of(progress_.begin(), progress_.end(),
                           [&](const ProgressRecord& record) { return record.views.size() >= count; });
    });
}

void ScriptedRuntime::cancel_progress() {
    std::function<void()> on_cancel;
    {
        std::lock_guard lock(mutex_);
        if (progress_.empty() || progress_.back().closed) return;
        // Taking the callback out means that a window is cancelled at most once.
        on_cancel = std::exchange(progress_.back().on_cancel, nullptr);
    }
    // Called without the lock, since the callback may come back into this runtime and lock the
    // mutex itself.
    if (on_cancel) on_cancel();
}

shell::ProgressWindowId ScriptedRuntime::open_progress(shell::ProgressView view,
                                                       std::function<void()> on_cancel) {
    std::lock_guard lock(mutex_);
    progress_.push_back({{std::move(view)}, false, std::move(on_cancel)});
    changed_.notify_all();
    // The id is the index plus one, so 0 names no window. Records are never removed, which keeps
    // earlier ids valid.
    return progress_.size();
}

void ScriptedRuntime::update_progress(shell::ProgressWindowId id, shell::ProgressView view) {
    std::function<void()> on_cancel;
    {
        std::lock_guard lock(mutex_);
        if (id == 0 || id > progress_.size()) {
            ADD_FAILURE() << "update of an unknown progress window " << id;
            return;
        }
        // The failure is noted, yet the view is still recorded below.
        if (progress_[id - 1].closed) ADD_FAILURE() << "update of a closed progress window";
        // The message must be compared before the view is moved into the record.
        if (cancel_on_message_ && view.message == *cancel_on_message_)
            on_cancel = std::exchange(progress_[id - 1].on_cancel, nullptr);
        progress_[id - 1].views.push_back(std::move(view));
        changed_.notify_all();
    }
    // Runs on the flow's own thread before update_progress returns, so the cancel lands at a fixed
    // point, with the view already recorded.
    if (on_cancel) on_cancel();
}

void ScriptedRuntime::cancel_when_shown(std::string message) {
    std::lock_guard lock(mutex_);
    cancel_on_message_ = std::move(message);
}

void ScriptedRuntime::forbid_hand_off() {
    std::lock_guard lock(mutex_);
    hand_off_forbidden_ = true;
}

void ScriptedRuntime::close_progress(shell::ProgressWindowId id) {
    std::lock_guard lock(mutex_);
    if (id == 0 || id > progress_.size()) {
        ADD_FAILURE() << "close of an unknown progress window " << id;
        return;
    }
    progress_[id - 1].closed = true;
    // Drops whatever the callback holds, and a later cancel finds nothing to call.
    progress_[id - 1].on_cancel = nullptr;
    changed_.notify_all();
}

void ScriptedRuntime::show_message(shell::MessageDialog dialog) {
    std::lock_guard lock(mutex_);
    // false marks a dialog that nobody waits on; it uses up no answer.
    dialogs_.push_back({std::move(dialog), false});
    changed_.notify_all();
}

bool ScriptedRuntime::show_message_and_wait(shell::MessageDialog dialog) {
    std::unique_lock lock(mutex_);
    // Recorded before the wait, so a test can see the question through wait_for_dialogs and answer
    // it then.
    dialogs_.push_back({std::move(dialog), true});
    changed_.notify_all();
    // The wait gives up the mutex, which lets answer() in. Without an answer in time the test
    // fails and the question counts as declined.
    if (!changed_.wait_for(lock, safety_limit, [&] { return !answers_.empty(); })) {
        ADD_FAILURE() << "a dialog waited for an answer that the test never gave";
        return false;
    }
    const bool accepted = answers_.front();
    answers_.pop_front();
    return accepted;
}

void ScriptedRuntime::request_exit(int code) { ADD_FAILURE() << "the update flow requested exit " << code; }

void ScriptedRuntime::cleanup_before_exit() {
    std::lock_guard lock(mutex_);
    ++cleanups_;
    if (hand_off_forbidden_) {
        std::fputs("the update was handed off to its installer\n", stderr);
        // Ends the process at once with status 3, running no destructors or exit handlers, so
        // nothing after the hand-off executes.
        std::_Exit(3);
    }
}

void ScriptedRuntime::restart() {
    // The flow restarts only after a successful installation, which these
    // tests never reach; getting here is a fault worth a loud stop.
    ADD_FAILURE() << "the update flow restarted the application";
    std::abort();
}

ScriptedApp make_scripted_app(shell::AppConfig config) {
    auto runtime = std::make_shared<ScriptedRuntime>(std::move(config));
    return {runtime, shell::AppHandle(runtime)};
}

}  // namespace quorvane::updates::testing
