#include "qt/page_bridge.hpp"

#include "qt/qt_runtime.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace shell::qt {

PageBridge::PageBridge(QtRuntime& runtime, std::string label, QObject* parent)
    : QObject(parent), runtime_(runtime), label_(std::move(label)) {}

void PageBridge::begin_document(const QString& token) {
    runtime_.begin_document(label_, token.toStdString());
}

void PageBridge::invoke(const QString& document, const QString& call_id, const QString& command,
                        const QString& args_json) {
    QPointer<PageBridge> self(this);
    auto responder = [self, call_id](bool ok, nlohmann::json payload) {
        // A path from the file system need not be UTF-8; the page still gets
        // an answer rather than the worker an exception.
        auto text =
            QString::fromStdString(payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        // Answers may come from a worker; the channel lives on the event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, call_id, ok, text] {
                if (self) emit self->answered(call_id, ok, text);
            },
            Qt::QueuedConnection);
    };
    runtime_.dispatch_page_call(label_, document.toStdString(), command.toStdString(), args_json,
                                std::move(responder));
}

}  // namespace shell::qt
