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

#include "core/unreachable_page.hpp"
#include "qt/local_scheme.hpp"

namespace shell::qt {
namespace {

constexpr int kMaxBackoffFactor = 10;
// The engine's error for a connection that timed out: a navigation given up
// by the window is reported as one.
constexpr int kTimedOutError = -7;

bool is_local_page(const QUrl& url, std::string_view path) {
    return is_local_url(url) && url.path().toStdString() == path;
}

// The engine reports network errors in these domains; an HTTP status or an
// internal failure is not the network's.
bool is_network_domain(QWebEngineLoadingInfo::ErrorDomain domain) {
    return domain == QWebEngineLoadingInfo::ConnectionErrorDomain ||
           domain == QWebEngineLoadingInfo::CertificateErrorDomain ||
           domain == QWebEngineLoadingInfo::DnsErrorDomain;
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
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // The retry link's navigation is refused at once and replaced by the
        // window's own, which is already being waited for.
        if (is_local_page(info.url(), detail::kRetryPath)) return;
        if (is_local_url(info.url())) {
            wait_for(detail::NavigationTimeout::Target::local, info.url());
        } else if (is_remote_page(info.url()) && !navigation_timeout_.waiting()) {
            // Begun at the request as a rule; this start had none.
            wait_for(detail::NavigationTimeout::Target::remote, info.url());
        }
        return;
    }
    navigation_timeout_.finished();
    navigation_timer_.stop();
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        // Back on the service, or the user went elsewhere (the splash page):
        // nothing is retried any more, and the next failure starts afresh.
        if (!is_local_page(info.url(), detail::kUnreachablePagePath)) forget_failure();
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || is_local_url(info.url())) return;
    if (!is_network_domain(info.errorDomain())) return;
    // Qt passes the engine's net error, which is negative; accept either sign.
    show_error_page(-std::abs(info.errorCode()), info.url());
}

void LoadFailureRecovery::wait_for(detail::NavigationTimeout::Target target, const QUrl& url) {
    navigation_url_ = url;
    navigation_timeout_.started(target, committed_document());
    if (navigation_timeout_.waiting()) {
        navigation_timer_.start();
    } else {
        navigation_timer_.stop();
    }
}

void LoadFailureRecovery::on_navigation_timed_out() {
    if (!navigation_timeout_.expired(committed_document())) return;
    page_->triggerAction(QWebEnginePage::Stop);
    show_error_page(kTimedOutError, navigation_url_);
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
