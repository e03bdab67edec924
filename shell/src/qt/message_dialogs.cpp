/*
 * Shows non-modal Qt message boxes and turns the button that closes one into a yes or no. One
 * function builds the box and reports through a callback; the other builds on it and makes its
 * caller wait for that callback. How it waits depends on the thread: the event-loop thread runs a
 * nested loop, while another thread posts the box to the event loop and blocks on a future.
 */
#include "qt/message_dialogs.hpp"

#include "qt/ui_thread.hpp"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

#include <future>
#include <memory>

namespace shell::qt {
namespace {

QMessageBox::Icon icon_for(MessageKind kind) {
    switch (kind) {
        case MessageKind::Info: return QMessageBox::Information;
        case MessageKind::Warning: return QMessageBox::Warning;
        case MessageKind::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void present_message(const MessageDialog& dialog, std::function<void(bool)> on_closed) {
    auto* box = new QMessageBox(icon_for(dialog.kind), QString::fromStdString(dialog.title),
                                QString::fromStdString(dialog.message), QMessageBox::NoButton, nullptr);
    // The box has no parent, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setObjectName(QStringLiteral("quorvane-message"));
    QAbstractButton* accept = nullptr;
    if (dialog.choice) {
        accept = box->addButton(QString::fromStdString(dialog.choice->accept), QMessageBox::AcceptRole);
        auto* decline = box->addButton(QString::fromStdString(dialog.choice->decline), QMessageBox::RejectRole);
        box->setDefaultButton(static_cast<QPushButton*>(accept));
        box->setEscapeButton(decline);
    } else {
        accept = box->addButton(QMessageBox::Ok);
        box->setEscapeButton(accept);
    }
    // Esc and the title bar's close button finish the box without clicking
    // the accept button, so they count as a refusal.
    QObject::connect(box, &QMessageBox::finished, box, [box, accept, on_closed = std::move(on_closed)](int) {
        bool accepted = box->clickedButton() == accept && accept != nullptr;
        if (on_closed) on_closed(accepted);
    });
    box->show();
    box->raise();
    box->activateWindow();
}

bool present_message_and_wait(const MessageDialog& dialog) {
    // Blocking on the future here would deadlock, since this is the thread that has to show the
    // box and deliver the click.
    if (on_ui_thread()) {
        QEventLoop loop;
        bool result = false;
        present_message(dialog, [&](bool accepted) {
            result = accepted;
            loop.quit();
        });
        loop.exec();
        return result;
    }
    // std::function needs copyable captures and a promise can only be moved, so the lambdas share
    // one.
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    post_to_ui([dialog, answer] { present_message(dialog, [answer](bool accepted) { answer->set_value(accepted); }); });
    return future.get();
}

}  // namespace shell::qt
