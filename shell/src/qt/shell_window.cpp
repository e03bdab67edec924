#include "qt/shell_window.hpp"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "qt/connecting_notice.hpp"
#include "qt/first_paint_watch.hpp"
#include "qt/load_failure_recovery.hpp"
#include "qt/page_bridge.hpp"
#include "qt/qt_runtime.hpp"

namespace shell::qt {

ShellWindow::ShellWindow(QtRuntime& runtime, std::string label, QWebEngineProfile* profile)
    : QWidget(nullptr), runtime_(runtime), label_(std::move(label)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    auto* page = new QWebEnginePage(profile, view_);
    view_->setPage(page);
    layout->addWidget(view_);

    channel_ = new QWebChannel(page);
    bridge_ = new PageBridge(runtime_, label_, channel_);
    channel_->registerObject(QStringLiteral("quorvane_bridge"), bridge_);
    page->setWebChannel(channel_);
    auto* recovery = new LoadFailureRecovery(page, runtime_.config().unreachable_first_retry,
                                             runtime_.config().navigation_timeout);
    auto* connecting = new ConnectingNotice(this);
    connect(recovery, &LoadFailureRecovery::connecting_changed, connecting,
            &ConnectingNotice::set_connecting);

    new FirstPaintWatch(page, [this] { runtime_.dispatch_first_paint(label_); });

    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        runtime_.dispatch_page_load(label_, PageLoadEvent{PageLoadEvent::Kind::Started,
                                                          view_->page()->url().toString().toStdString()});
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        runtime_.dispatch_page_load(label_, PageLoadEvent{PageLoadEvent::Kind::Finished,
                                                          view_->page()->url().toString().toStdString()});
    });
}

ShellWindow::~ShellWindow() = default;

QWebEnginePage* ShellWindow::page() const { return view_->page(); }

void ShellWindow::close_for_exit() {
    // Set before close(), which runs closeEvent() before it returns.
    closing_for_exit_ = true;
    close();
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    if (closing_for_exit_) {
        event->accept();
        return;
    }
    WindowEvent window_event;
    window_event.kind = WindowEvent::Kind::CloseRequested;
    runtime_.dispatch_window_event(label_, window_event);
    // The answer is read from the same event right after the dispatch, so listeners must have
    // decided by the time that call returns.
    if (window_event.close_prevented()) {
        event->ignore();
    } else {
        event->accept();
        runtime_.window_closed(label_);
    }
}

void ShellWindow::emit_window_event(int kind) {
    WindowEvent window_event;
    window_event.kind = static_cast<WindowEvent::Kind>(kind);
    runtime_.dispatch_window_event(label_, window_event);
}

void ShellWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        emit_window_event(
            static_cast<int>(isActiveWindow() ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused));
    }
    QWidget::changeEvent(event);
}

void ShellWindow::moveEvent(QMoveEvent* event) {
    emit_window_event(static_cast<int>(WindowEvent::Kind::Moved));
    QWidget::moveEvent(event);
}

void ShellWindow::resizeEvent(QResizeEvent* event) {
    emit_window_event(static_cast<int>(WindowEvent::Kind::Resized));
    QWidget::resizeEvent(event);
}

}  // namespace shell::qt
