#include "qt/local_scheme.hpp"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "core/unreachable_page.hpp"

namespace shell::qt {

void register_local_scheme() {
    QWebEngineUrlScheme scheme(kLocalScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Served like plain http: not a secure scheme, no extra privileges.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool is_local_url(const QUrl& url) {
    return url.scheme() == QLatin1String(kLocalScheme);
}

QUrl local_url(const std::string& page) {
    QUrl url;
    url.setScheme(kLocalScheme);
    url.setHost(kLocalHost);
    url.setPath(QStringLiteral("/") + QString::fromStdString(page));
    return url;
}

LocalSchemeHandler::LocalSchemeHandler(const AssetTable& assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}

void LocalSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const std::string path = job->requestUrl().path().toStdString();
    auto served = assets_.serve(path);
    if (!served) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The error page is the one local page that says something about the
    // request that brought it; it is filled from its own address.
    if (path == detail::kUnreachablePagePath) {
        served->body = detail::render_unreachable_page(
            served->body, job->requestUrl().query(QUrl::FullyEncoded).toStdString());
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(served->body.data(), static_cast<qsizetype>(served->body.size())));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(served->mime_type), buffer);
}

}  // namespace shell::qt
