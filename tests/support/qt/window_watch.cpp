#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <quorvane/testing/window_watch.hpp>
#include <set>

namespace quorvane::testing {
namespace {

std::atomic<int> windows_seen{0};
std::atomic<bool> end_at_first_window{false};
constexpr auto end_delay = std::chrono::seconds(2);

class WindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            seen_.insert(watched).second) {
            ++windows_seen;
            // A little after the first window rather than at once: the web
            // engine starts its network service as the window is made, and
            // an engine torn down in the middle of that start now and then
            // crashes in its own threads.
            if (end_at_first_window && !ending_) {
                ending_ = true;
                QTimer::singleShot(end_delay, QCoreApplication::instance(),
                                   [] { QCoreApplication::exit(0); });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::set<const QObject*> seen_;
    bool ending_ = false;
};

void install_window_watch() {
    QCoreApplication::instance()->installEventFilter(new WindowWatch(QCoreApplication::instance()));
}

}  // namespace

int top_level_widgets_seen() { return windows_seen; }

void end_event_loop_at_first_window() { end_at_first_window = true; }

// Runs when the application object is constructed, whoever constructs it.
Q_COREAPP_STARTUP_FUNCTION(install_window_watch)

}  // namespace quorvane::testing
