#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QWebEnginePage;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;

namespace shell::qt {

// Replaces the engine's error page for a main-frame load that failed for a
// network reason with the local error page, and brings the failed address
// back: when the page's "retry" link is followed, on a timer that backs off
// from first_retry to ten times that, and as soon as the system reports the
// network back. Certificate errors are always refused, whatever anyone asks.
class LoadFailureRecovery : public QObject {
    Q_OBJECT
public:
    LoadFailureRecovery(QWebEnginePage* page, std::chrono::seconds first_retry);

private:
    void on_loading_changed(const QWebEngineLoadingInfo& info);
    void on_navigation_requested(QWebEngineNavigationRequest& request);
    void on_network_back();
    void show_error_page(int net_error, const QUrl& failed);
    void retry_now();
    void forget_failure();

    QWebEnginePage* page_;
    QTimer retry_timer_;
    std::chrono::milliseconds first_retry_;
    std::chrono::milliseconds next_retry_;
    QUrl failed_url_;  // empty while no failure is being shown
};

}  // namespace shell::qt
