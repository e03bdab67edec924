#include "qt/load_failure_recovery.hpp"

#include <QNetworkInformation>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/unreachable_page.hpp"
#include "qt/local_scheme.hpp"

namespace shell::qt {
namespace {

constexpr int kMaxBackoffFactor = 10;
// A navigation that waits longer than this for its answer is shown as
// connecting; a quick one shows nothing.
constexpr std::chrono::milliseconds kConnectingNoticeDelay{2000};
// How often a connecting navigation is looked at for its answer: the engine
// signals none at the commit.
constexpr std::chrono::milliseconds kAnswerWatchInterval{250};
// The engine's error for a connection that timed out: a navigation given up
// by the window is reported as one.
constexpr int kTimedOutError = -7;

bool is_local_page(const QUrl& url, std::string_view path) {
    return is_local_url(url) && url.path().toStdString() == path;
}

// The engine's network error of a failed load, or nothing when the server
// answered with an HTTP status (positive, in the HTTP domain). Qt files each
// network error by the hundred it falls in, so the connection's own time-out
// (-7) arrives in the internal domain and an empty or garbled answer (-324,
// -320) in the HTTP domain: the domain does not tell the network's failures
// from others, the code does.
std::optional<int> network_error_of(const QWebEngineLoadingInfo& info) {
    if (info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain) return std::nullopt;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain && info.errorCode() > 0)
        return std::nullopt;
    // Qt passes the engine's net error, which is negative; accept either sign.
    return -std::abs(info.errorCode());
}

bool is_remote_page(const QUrl& url) {
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

bool network_online() {
    // No backend (or one that does not know) is not evidence of being
    // offline: only a definite "disconnected" counts.
    const auto* info = QNetworkInformation::instance();
    return info == nullptr || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace

LoadFailureRecovery::LoadFailureRecovery(QWebEnginePage* page, std::chrono::seconds first_retry,
                                         std::chrono::seconds navigation_timeout)
    : QObject(page), page_(page), first_retry_(first_retry), next_retry_(first_retry) {
    // Our page replaces the engine's: it would otherwise show for a moment,
    // in English, and stay in the history.
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    retry_timer_.setSingleShot(true);
    connect(&retry_timer_, &QTimer::timeout, this, &LoadFailureRecovery::retry_now);
    navigation_timer_.setSingleShot(true);
    navigation_timer_.setInterval(navigation_timeout);
    connect(&navigation_timer_, &QTimer::timeout, this, &LoadFailureRecovery::on_navigation_timed_out);
    connecting_delay_.setSingleShot(true);
    connecting_delay_.setInterval(kConnectingNoticeDelay);
    connect(&connecting_delay_, &QTimer::timeout, this, &LoadFailureRecovery::on_answer_watch);
    answer_watch_.setSingleShot(true);
    answer_watch_.setInterval(kAnswerWatchInterval);
    connect(&answer_watch_, &QTimer::timeout, this, &LoadFailureRecovery::on_answer_watch);
    connect(page_, &QWebEnginePage::loadingChanged, this, &LoadFailureRecovery::on_loading_changed);
    connect(page_, &QWebEnginePage::navigationRequested, this, &LoadFailureRecovery::on_navigation_requested);
    // A certificate that does not verify is never accepted, so no page can
    // offer to go on regardless.
    connect(page_, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError refused = error;
        refused.rejectCertificate();
    });
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    if (reachability == QNetworkInformation::Reachability::Online) on_network_back();
                });
    }
}

void LoadFailureRecovery::on_loading_changed(const QWebEngineLoadingInfo& info) {
    // The retry link's navigation is refused at once and replaced by the
    // window's own, which is already being waited for: neither its start nor
    // its end says anything about that one.
    if (is_local_page(info.url(), detail::kRetryPath)) return;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (is_local_url(info.url())) {
            wait_for(detail::NavigationTimeout::Target::local, info.url());
        } else if (is_remote_page(info.url()) && !navigation_timeout_.waiting()) {
            // Begun at the request as a rule; this start had none.
            wait_for(detail::NavigationTimeout::Target::remote, info.url());
        }
        return;
    }
    stop_waiting();
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        // Back on the service, or the user went elsewhere (the splash page):
        // nothing is retried any more, and the next failure starts afresh.
        if (!is_local_page(info.url(), detail::kUnreachablePagePath)) forget_failure();
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || is_local_url(info.url())) return;
    if (const auto error = network_error_of(info)) show_error_page(*error, info.url());
}

void LoadFailureRecovery::wait_for(detail::NavigationTimeout::Target target, const QUrl& url) {
    navigation_url_ = url;
    navigation_timeout_.started(target, committed_document());
    show_connecting(false);
    if (navigation_timeout_.waiting()) {
        navigation_timer_.start();
        connecting_delay_.start();
    } else {
        stop_waiting();
    }
}

void LoadFailureRecovery::stop_waiting() {
    navigation_timeout_.finished();
    navigation_timer_.stop();
    connecting_delay_.stop();
    answer_watch_.stop();
    show_connecting(false);
}

void LoadFailureRecovery::on_navigation_timed_out() {
    const bool given_up = navigation_timeout_.expired(committed_document());
    stop_waiting();
    if (!given_up) return;
    page_->triggerAction(QWebEnginePage::Stop);
    show_error_page(kTimedOutError, navigation_url_);
}

// The user is told that the window is connecting while the navigation still
// waits for its answer; the engine's own progress shows nothing until then.
void LoadFailureRecovery::on_answer_watch() {
    const bool waiting = navigation_timeout_.awaiting_answer(committed_document());
    show_connecting(waiting);
    if (waiting) {
        answer_watch_.start();
    }
}

void LoadFailureRecovery::show_connecting(bool connecting) {
    if (connecting == connecting_shown_) return;
    connecting_shown_ = connecting;
    emit connecting_changed(connecting);
}

// Whether a navigation committed is read from the session history. The engine
// lists a navigation there only once it commits (one still waiting for its
// answer is held apart as pending, not listed), and stamps the entry it
// commits into with the time of the commit, whether the entry is new, reloaded
// or returned to. So the number of entries and the newest stamp change when,
// and only when, the main frame gets a new document: as soon as the answer's
// headers are in, before any of the body or the page's resources. Neither the
// address nor the signals tell as much (each seen so with this engine): a
// reload commits the same address; urlChanged comes at the start of a
// navigation that the window starts itself and only at the commit of one that
// a link starts; titleChanged does not come when the new document has the old
// one's title; loadProgress does not move for a document whose body has not
// followed its headers, and QWebEnginePage reports no commit of its own.
detail::CommittedDocument LoadFailureRecovery::committed_document() const {
    const auto entries = page_->history()->items();
    detail::CommittedDocument shown{static_cast<int>(entries.size()), 0};
    for (const auto& entry : entries) {
        shown.newest_commit_ms =
            std::max<std::int64_t>(shown.newest_commit_ms, entry.lastVisited().toMSecsSinceEpoch());
    }
    return shown;
}

void LoadFailureRecovery::show_error_page(int net_error, const QUrl& failed) {
    const auto cause = detail::load_failure_cause(net_error, network_online());
    if (!cause) return;
    failed_url_ = failed;
    QUrl page = local_url(std::string(detail::kUnreachablePagePath.substr(1)));
    page.setQuery(QString::fromStdString(detail::unreachable_page_query(
                      *cause, failed.toString(QUrl::FullyEncoded).toStdString())),
                  QUrl::StrictMode);
    // Not from inside the engine's own notification: it is still settling the
    // failed navigation.
    QMetaObject::invokeMethod(
        this, [this, page] { page_->load(page); }, Qt::QueuedConnection);
    retry_timer_.start(next_retry_);
    next_retry_ = std::min(next_retry_ * 2, first_retry_ * kMaxBackoffFactor);
}

void LoadFailureRecovery::on_navigation_requested(QWebEngineNavigationRequest& request) {
    if (!is_local_page(request.url(), detail::kRetryPath)) {
        // The wait begins at the request, not at the start the page reports:
        // a navigation that begins while the page is still loading (the
        // window's retry, which follows the retry link's own navigation, or a
        // link followed before the last picture came) reports no start of its
        // own. A redirect goes on with the same navigation and the same bound.
        if (request.isMainFrame() && is_remote_page(request.url()) &&
            request.navigationType() != QWebEngineNavigationRequest::RedirectNavigation) {
            wait_for(detail::NavigationTimeout::Target::remote, request.url());
        }
        return;
    }
    request.reject();
    // Followed from anywhere but our page after a failure, the link has no
    // address to go back to; the window stays where it is.
    if (!failed_url_.isEmpty() && is_local_page(page_->url(), detail::kUnreachablePagePath)) retry_now();
}

void LoadFailureRecovery::on_network_back() {
    if (!failed_url_.isEmpty() && is_local_page(page_->url(), detail::kUnreachablePagePath)) retry_now();
}

void LoadFailureRecovery::retry_now() {
    retry_timer_.stop();
    if (failed_url_.isEmpty()) return;
    page_->load(failed_url_);
}

void LoadFailureRecovery::forget_failure() {
    retry_timer_.stop();
    failed_url_.clear();
    next_retry_ = first_retry_;
}

}  // namespace shell::qt
