#pragma once

#include <QWidget>
#include <functional>
#include <shell/progress.hpp>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace shell::qt {

// A small top-level window without an owner and not modal: a message, a
// bar (percent, or busy when no percentage is known), a detail line and a
// cancel button. Pressing the button or closing the window cancels, once.
// Lives on the event-loop thread only.
class ProgressWindow : public QWidget {
public:
    ProgressWindow(const ProgressView& view, std::function<void()> on_cancel);

    void show_view(const ProgressView& view);
    // Closes without cancelling: the work ended on its own.
    void finish();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cancel();

    QLabel* message_;
    QProgressBar* bar_;
    QLabel* detail_;
    QPushButton* cancel_button_;
    std::function<void()> on_cancel_;
};

}  // namespace shell::qt
