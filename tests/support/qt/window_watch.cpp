/*
 * Installs one event filter on the application object as that object is constructed. The filter
 * adds to a global counter when a window gets its first event and, if asked, ends the event loop.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <quorvane/testing/window_watch.hpp>
#include <set>

namespace quorvane::testing {
namespace {

std::atomic<int> windows_seen{0};
std::atomic<bool> end_at_first_window{false};

// Its set lives as long as the application object, its parent; the counter is global and outlasts
// both.
class WindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // insert() reports true just for a new address, so later events of the same window are not
        // counted.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            seen_.insert(watched).second) {
            ++windows_seen;
            if (end_at_first_window) QCoreApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::set<const QObject*> seen_;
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
