/*
 * Shows a tray icon with its menu and turns pointer activity on it into TrayEvents for the
 * program's callback. build() checks the image, fills the menu, shows the icon and then starts
 * watching it; remove(), which the destructor also calls, takes all of that down. Events arrive by
 * two paths: the icon's activated signal, and on xcb an application-wide event filter that
 * recognises the icon's own widget and consumes its clicks. Both paths end in deliver() and
 * open_menu(), in that order, so the callback hears of a click before the menu opens.
 */
#include "qt/tray_controller.hpp"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdio>

namespace shell::qt {
namespace {

QIcon to_qicon(const Icon& icon) {
    // QImage only wraps the given bytes, one row every width * 4 of them (128 for a 32-pixel
    // icon), so build() checks the buffer's size beforehand. copy() makes an image that owns its
    // pixels.
    QImage image(icon.rgba.data(), static_cast<int>(icon.width), static_cast<int>(icon.height),
                 static_cast<qsizetype>(icon.width) * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

std::optional<MouseButton> button_of(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

TrayController::TrayController(AppHandle app, TrayIconOptions options)
    : app_(std::move(app)), options_(std::move(options)) {}

TrayController::~TrayController() { remove(); }

Result<> TrayController::build() {
    // A 32 by 32 icon needs exactly 4096 bytes. A 0 by 0 icon without bytes would pass the size
    // comparison, 0 against 0, so emptiness is tested as well.
    if (options_.icon.rgba.size() !=
            static_cast<std::size_t>(options_.icon.width) * options_.icon.height * 4 ||
        options_.icon.rgba.empty()) {
        return fail("tray icon " + options_.id + ": the image is not RGBA of its stated size");
    }
    menu_ = std::make_unique<QMenu>();
    for (const auto& item : options_.menu.items) {
        if (item.id.empty()) return fail("menu item without an id");
        auto* action = menu_->addAction(QString::fromStdString(item.label));
        action->setEnabled(item.enabled);
        action->setObjectName(QString::fromStdString(item.id));
        connect(action, &QAction::triggered, this, [this, id = item.id] {
            if (options_.on_menu_event) options_.on_menu_event(app_, id);
        });
    }
    icon_ = std::make_unique<QSystemTrayIcon>(to_qicon(options_.icon));
    if (options_.tooltip) icon_->setToolTip(QString::fromStdString(*options_.tooltip));
    // Other platforms only report activations; map them onto released clicks.
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                deliver({TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Released});
                if (options_.menu_on_left_click) open_menu();
                break;
            case QSystemTrayIcon::Context:
                deliver({TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Released});
                open_menu();
                break;
            case QSystemTrayIcon::MiddleClick:
                deliver({TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Released});
                break;
            case QSystemTrayIcon::DoubleClick:
                deliver({TrayEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Released});
                break;
            default:
                break;
        }
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fprintf(
            stderr, "quorvane: this desktop has no system tray; the tray icon will appear when one starts\n");
    }
    icon_->show();
    watch_icon_window();
    return {};
}

void TrayController::watch_icon_window() {
    // The X11 tray icon is a plain top-level widget of Qt's; its class name
    // is the only handle to it. Filtering its mouse events replaces Qt's
    // press-based handling with release-based handling. Qt makes (and
    // remakes) that widget whenever a tray host appears, which may be never:
    // its show event is awaited rather than polled for, so an icon without a
    // host costs no wakeups.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    qApp->installEventFilter(this);
    // A widget made by the earlier show() may have had its Show event before the filter was in
    // place, so existing ones are set up here. Without mouse tracking Qt sends moves only while a
    // button is held, and hovering would go unreported.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys")) widget->setMouseTracking(true);
    }
}

// Pages may show tray icons of their own, each with such a widget; only the
// one standing where our icon stands is ours.
bool TrayController::is_own_icon_window(QObject* watched) const {
    // icon_window_ is a QPointer and turns null when the widget is destroyed, so a remade one is
    // matched by position again. An icon of 24 by 24 pixels at (1800, 0) matches only a tray
    // widget with that same global corner and size; an invalid geometry matches nothing.
    if (watched == icon_window_) return true;
    if (!icon_ || !watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys")) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QRect own = icon_->geometry();
    return own.isValid() && own == QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            if (watched->isWidgetType() && watched->inherits("QSystemTrayIconSys")) {
                static_cast<QWidget*>(watched)->setMouseTracking(true);
            }
            return QObject::eventFilter(watched, event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
            break;
        default:
            return QObject::eventFilter(watched, event);
    }
    if (!is_own_icon_window(watched)) return QObject::eventFilter(watched, event);
    // Remembered so that Leave, sent once the pointer has gone, still finds it.
    icon_window_ = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto button = button_of(mouse->button());
            // Other buttons are swallowed without a report.
            if (!button) return true;
            bool released = event->type() == QEvent::MouseButtonRelease;
            deliver(
                {TrayEvent::Kind::Click, *button, released ? ButtonState::Released : ButtonState::Pressed});
            // A right click is delivered as Pressed, then Released, and then the menu opens. A
            // middle click never opens it.
            if (released && (*button == MouseButton::Right ||
                             (*button == MouseButton::Left && options_.menu_on_left_click))) {
                open_menu();
            }
            return true;
        }
        // Qt sends a double click as press, release, double click, release: this event takes the
        // place of the second press, and the last release is delivered as one more Click.
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (auto button = button_of(mouse->button())) {
                deliver({TrayEvent::Kind::DoubleClick, *button, ButtonState::Pressed});
            }
            return true;
        }
        // Enter, Leave and Move have no button of their own, so Left and Released only fill the
        // fields. Enter and Leave still go on to the widget, while a Move is consumed.
        case QEvent::Enter:
            deliver({TrayEvent::Kind::Enter, MouseButton::Left, ButtonState::Released});
            break;
        case QEvent::Leave:
            deliver({TrayEvent::Kind::Leave, MouseButton::Left, ButtonState::Released});
            break;
        case QEvent::MouseMove:
            deliver({TrayEvent::Kind::Move, MouseButton::Left, ButtonState::Released});
            return true;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void TrayController::deliver(const TrayEvent& event) {
    if (options_.on_tray_event) options_.on_tray_event(app_, event);
}

void TrayController::open_menu() {
    if (menu_) menu_->popup(QCursor::pos());
}

void TrayController::remove() {
    // The filter goes first so that nothing the hiding icon causes comes back through it. qApp is
    // null if the application object went before this controller. A second call finds both
    // pointers null and changes nothing.
    if (qApp) qApp->removeEventFilter(this);
    icon_window_ = nullptr;
    if (icon_) {
        icon_->hide();
        icon_.reset();
    }
    menu_.reset();
}

}  // namespace shell::qt
