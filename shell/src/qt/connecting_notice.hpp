#pragma once

#include <QLabel>

namespace shell::qt {

// A small notice over the top of a window's web view saying, in Russian, that
// the window is connecting to the service. A page that waits for its answer
// shows nothing of its own, and the page it leaves stays as it was: without
// the notice a stalled connection looks like a window that ignored the click.
class ConnectingNotice : public QLabel {
    Q_OBJECT
public:
    explicit ConnectingNotice(QWidget* window);

    void set_connecting(bool connecting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

}  // namespace shell::qt
