#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

namespace shell::qt {

inline bool on_ui_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs f on the event-loop thread and returns its result. From a worker this
// blocks until the event loop has run it; on the event-loop thread it runs
// at once, so it never waits on itself.
// Once the application object is gone (the process is ending) nothing runs
// and a default value comes back.
template <class F>
auto run_on_ui(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_ui_thread()) return f();
    auto* app = QCoreApplication::instance();
    if constexpr (std::is_void_v<R>) {
        if (app) QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        std::optional<R> result;
        if (app) QMetaObject::invokeMethod(app, [&] { result.emplace(f()); }, Qt::BlockingQueuedConnection);
        if (!result) return R{};
        return std::move(*result);
    }
}

// Queues f on the event-loop thread without waiting.
template <class F>
void post_to_ui(F&& f) {
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace shell::qt
