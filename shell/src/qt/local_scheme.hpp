#pragma once

#include <shell/assets.hpp>

#include <QWebEngineUrlSchemeHandler>

class QUrl;

namespace shell::qt {

// Local pages live under quorvane://localhost/, served from the asset table.
inline constexpr const char* kLocalScheme = "quorvane";
inline constexpr const char* kLocalHost = "localhost";

// Must run before the application object exists.
void register_local_scheme();
bool is_local_url(const QUrl& url);
QUrl local_url(const std::string& page);

class LocalSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    LocalSchemeHandler(const AssetTable& assets, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable& assets_;
};

}  // namespace shell::qt
