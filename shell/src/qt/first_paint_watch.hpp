#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QWebEnginePage;

namespace shell::qt {

// Tells once when the page's first successfully loaded document has been
// painted. Qt has no paint signal for a web page: after the load, two
// animation frames in a world of our own show that the engine has drawn a
// frame of that document; animation frames run only for a page that is
// shown, so a hidden window is never reported. A page that has shown no
// frame within a while after its load is asked again after its next load.
class FirstPaintWatch : public QObject {
    Q_OBJECT
public:
    FirstPaintWatch(QWebEnginePage* page, std::function<void()> on_painted);

private:
    void poll();

    QWebEnginePage* page_;
    std::function<void()> on_painted_;
    QTimer timer_;
    int polls_left_ = 0;
    bool reported_ = false;
};

}  // namespace shell::qt
