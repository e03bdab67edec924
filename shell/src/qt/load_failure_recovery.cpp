#include "qt/load_failure_recovery.hpp"

#include <QNetworkInformation>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <algorithm>
#include <cstdlib>

#include "core/unreachable_page.hpp"
#include "qt/local_scheme.hpp"

namespace shell::qt {
namespace {

constexpr int kMaxBackoffFactor = 10;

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

bool network_online() {
    // No backend (or one that does not know) is not evidence of being
    // offline: only a definite "disconnected" counts.
    const auto* info = QNetworkInformation::instance();
    return info == nullptr || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace

LoadFailureRecovery::LoadFailureRecovery(QWebEnginePage* page, std::chrono::seconds first_retry)
    : QObject(page), page_(page), first_retry_(first_retry), next_retry_(first_retry) {
    // Our page replaces the engine's: it would otherwise show for a moment,
    // in English, and stay in the history.
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    retry_timer_.setSingleShot(true);
    connect(&retry_timer_, &QTimer::timeout, this, &LoadFailureRecovery::retry_now);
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
    if (!is_local_page(request.url(), detail::kRetryPath)) return;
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
