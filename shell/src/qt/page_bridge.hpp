#pragma once

#include <QObject>
#include <QString>

#include <string>

namespace shell::qt {

class QtRuntime;

// The native end of the page-side invoke function: one per web view,
// published on its web channel. The shell checks every call against the
// permission table with the page's current address before anything runs.
class PageBridge : public QObject {
    Q_OBJECT
public:
    PageBridge(QtRuntime& runtime, std::string label, QObject* parent);

public slots:
    // A new document, created with this token, replaces the one before.
    void begin_document(const QString& token);
    // `document` is the calling document's token.
    void invoke(const QString& document, const QString& call_id, const QString& command,
                const QString& args_json);

signals:
    void answered(const QString& call_id, bool ok, const QString& payload_json);

private:
    QtRuntime& runtime_;
    std::string label_;
};

}  // namespace shell::qt
