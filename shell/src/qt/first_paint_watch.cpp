#include "qt/first_paint_watch.hpp"

#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace shell::qt {

namespace {

// Asked every 50 ms for up to 30 s after a load.
constexpr int poll_interval_ms = 50;
constexpr int polls_per_load = 600;

// Run again at each poll: the first run asks for the frames, later runs
// read what came of it. The variable lives in our world, out of the page's
// reach, and goes with the document.
const QString painted_probe = QStringLiteral(R"JS((function () {
  if (!window.__quorvaneFirstPaint) {
    window.__quorvaneFirstPaint = 'waiting';
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { window.__quorvaneFirstPaint = 'painted'; });
    });
  }
  return window.__quorvaneFirstPaint === 'painted';
})())JS");

}  // namespace

FirstPaintWatch::FirstPaintWatch(QWebEnginePage* page, std::function<void()> on_painted)
    : QObject(page), page_(page), on_painted_(std::move(on_painted)) {
    timer_.setInterval(poll_interval_ms);
    connect(&timer_, &QTimer::timeout, this, &FirstPaintWatch::poll);
    connect(page_, &QWebEnginePage::loadStarted, this, [this] { timer_.stop(); });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok || reported_) return;
        polls_left_ = polls_per_load;
        timer_.start();
        poll();
    });
}

void FirstPaintWatch::poll() {
    if (reported_ || polls_left_-- <= 0) {
        timer_.stop();
        return;
    }
    page_->runJavaScript(painted_probe, QWebEngineScript::ApplicationWorld, [this](const QVariant& painted) {
        if (reported_ || !painted.toBool()) return;
        reported_ = true;
        timer_.stop();
        on_painted_();
    });
}

}  // namespace shell::qt
