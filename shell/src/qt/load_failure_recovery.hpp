#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "core/navigation_timeout.hpp"

class QWebEnginePage;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;

namespace shell::qt {

// Replaces the engine's error page for a main-frame load that failed for a
// network reason with the local error page, and brings the failed address
// back: when the page's "retry" link is followed, on a timer that backs off
// from first_retry to ten times that, and as soon as the system reports the
// network back. Certificate errors are always refused, whatever anyone asks.
// A navigation to a remote address that has not committed a document within
// navigation_timeout is stopped and counts as a service that does not answer:
// the engine itself waits indefinitely on a server that completes the
// handshake and never answers, and gives up a stalled handshake only after
// its own half-minute. Every failure of a navigation to a remote page that
// the engine reports with a network error shows the local page, whatever
// domain Qt files the error in.
class LoadFailureRecovery : public QObject {
    Q_OBJECT
public:
    LoadFailureRecovery(QWebEnginePage* page, std::chrono::seconds first_retry,
                        std::chrono::seconds navigation_timeout);

signals:
    // A navigation to a remote page has waited a while for its answer (true),
    // or no longer does (false).
    void connecting_changed(bool connecting);

private:
    void on_loading_changed(const QWebEngineLoadingInfo& info);
    void on_navigation_requested(QWebEngineNavigationRequest& request);
    void on_network_back();
    void wait_for(detail::NavigationTimeout::Target target, const QUrl& url);
    void stop_waiting();
    void on_navigation_timed_out();
    void on_answer_watch();
    void show_connecting(bool connecting);
    detail::CommittedDocument committed_document() const;
    void show_error_page(int net_error, const QUrl& failed);
    void retry_now();
    void forget_failure();

    QWebEnginePage* page_;
    QTimer retry_timer_;
    std::chrono::milliseconds first_retry_;
    std::chrono::milliseconds next_retry_;
    QUrl failed_url_;  // empty while no failure is being shown
    QTimer navigation_timer_;
    detail::NavigationTimeout navigation_timeout_;
    QUrl navigation_url_;  // where the navigation being timed was going
    QTimer connecting_delay_;
    QTimer answer_watch_;
    bool connecting_shown_ = false;
};

}  // namespace shell::qt
