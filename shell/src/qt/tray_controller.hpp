#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <shell/app_handle.hpp>
#include <shell/tray.hpp>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace shell::qt {

// The tray icon and its menu. On X11 the icon's own window is watched so
// that presses and releases are told apart: the menu opens on the right
// button's release and the program sees each click's button and state.
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(AppHandle app, TrayIconOptions options);
    ~TrayController() override;

    Result<> build();
    void remove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deliver(const TrayEvent& event);
    void open_menu();
    void watch_icon_window();
    bool is_own_icon_window(QObject* watched) const;

    AppHandle app_;
    TrayIconOptions options_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QPointer<QWidget> icon_window_;
};

}  // namespace shell::qt
