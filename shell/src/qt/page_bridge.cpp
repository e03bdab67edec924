#include "qt/page_bridge.hpp"

#include "qt/qt_runtime.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace shell::qt {

PageBridge::PageBridge(QtRuntime& runtime, std::string label, QObject* parent)
    : QObject(parent), runtime_(runtime), label_(std::move(label)) {}

void PageBridge::invoke(const QString& call_id, const QString& command, const QString& args_json) {
    QPointer<PageBridge> self(this);
    auto responder = [self, call_id](bool ok, nlohmann::json payload) {
        auto text = QString::fromStdString(payload.dump());
        // Answers may come from a worker; the channel lives on the event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, call_id, ok, text] {
                if (self) emit self->answered(call_id, ok, text);
            },
            Qt::QueuedConnection);
    };
    auto args = nlohmann::json::parse(args_json.toStdString(), nullptr, false);
    if (args.is_discarded()) {
        responder(false, "invalid arguments: not JSON");
        return;
    }
    runtime_.dispatch_page_call(label_, command.toStdString(), args, std::move(responder));
}

}  // namespace shell::qt
