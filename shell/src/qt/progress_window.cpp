/*
 * Shows the progress of a piece of work and reports when the user gives it up. The widgets are
 * built once and show_view refills them. The button and the window's own close both pass through
 * closeEvent, which runs the callback at most once, and closing also deletes the window, so
 * holders need a guarded pointer.
 */
#include "qt/progress_window.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace shell::qt {

ProgressWindow::ProgressWindow(const ProgressView& view, std::function<void()> on_cancel)
    : QWidget(nullptr, Qt::Dialog),
      message_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      detail_(new QLabel(this)),
      cancel_button_(new QPushButton(this)),
      on_cancel_(std::move(on_cancel)) {
    setObjectName(QStringLiteral("quorvane-progress"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setMinimumWidth(420);
    message_->setWordWrap(true);
    bar_->setTextVisible(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(bar_);
    layout->addWidget(detail_);
    layout->addLayout(buttons);

    // Focused, so the keyboard reaches it (space), but never the default: a
    // Return meant for a dialog that closes over this window must not stop
    // the download.
    cancel_button_->setAutoDefault(false);
    cancel_button_->setDefault(false);
    cancel_button_->setFocus();
    connect(cancel_button_, &QPushButton::clicked, this, [this] { close(); });
    show_view(view);
}

void ProgressWindow::show_view(const ProgressView& view) {
    setWindowTitle(QString::fromStdString(view.title));
    message_->setText(QString::fromStdString(view.message));
    // The range is set on each update because an earlier view without a percentage may have left
    // it at 0 to 0. A percentage of 130 shows as 100.
    if (view.percent) {
        bar_->setRange(0, 100);
        bar_->setValue(std::clamp(*view.percent, 0, 100));
    } else {
        bar_->setRange(0, 0);  // busy
    }
    detail_->setText(QString::fromStdString(view.detail));
    cancel_button_->setText(QString::fromStdString(view.cancel_label));
}

void ProgressWindow::finish() {
    // Dropped before close(), whose closeEvent would otherwise report a cancel.
    on_cancel_ = nullptr;
    close();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    cancel();
    event->accept();
}

void ProgressWindow::cancel() {
    // The member is emptied before the call, so a callback that closes the window again finds
    // nothing left to run.
    if (auto on_cancel = std::exchange(on_cancel_, nullptr)) on_cancel();
}

}  // namespace shell::qt
