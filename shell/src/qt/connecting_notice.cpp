#include "qt/connecting_notice.hpp"

#include <QEvent>

namespace shell::qt {
namespace {

constexpr int kTopGap = 18;

// The splash page's own look: ink on white in a pill with a purple border.
// The ink on white has a contrast of about 16:1.
constexpr const char* kStyle =
    "QLabel { color: #24182b; background: #ffffff; border: 2px solid #8f00ff; border-radius: 17px;"
    " padding: 7px 16px; font-size: 13px; font-weight: 700; }";

}  // namespace

ConnectingNotice::ConnectingNotice(QWidget* window) : QLabel(window) {
    setText(QStringLiteral("Подключаемся к сервису Quorvane…"));
    setStyleSheet(QString::fromLatin1(kStyle));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
    hide();
    window->installEventFilter(this);
}

void ConnectingNotice::set_connecting(bool connecting) {
    if (!connecting) {
        hide();
        return;
    }
    place();
    show();
    raise();
}

bool ConnectingNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) place();
    return QLabel::eventFilter(watched, event);
}

void ConnectingNotice::place() {
    adjustSize();
    const auto* window = parentWidget();
    move((window->width() - width()) / 2, kTopGap);
}

}  // namespace shell::qt
