#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <shell/icon.hpp>
#include <string>

#include "core/page_ui.hpp"

class QSystemTrayIcon;

namespace shell::qt {

class QtRuntime;

// The Qt side of page-made images, menus and tray icons: decoding with Qt's
// image readers, QMenus built from the page's menu model when they open (one
// open at a time), and one QSystemTrayIcon per page tray icon. Each picture
// is turned into one small shown copy, shared by every item that shows it.
// Menu choices and tray clicks reach the document that made them, and no
// other, as DOM events. Event-loop thread only, but for decode_image.
class PageUiEffectsQt : public QObject, public PageUiEffects {
    Q_OBJECT
public:
    PageUiEffectsQt(QtRuntime& runtime, Icon fallback_icon);
    ~PageUiEffectsQt() override;

    Result<Icon> decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) override;
    Result<> show_tray(const TrayModel& tray) override;
    void remove_tray(const TrayModel& tray) override;
    Result<> popup_menu(const PageDocument& page, const std::shared_ptr<MenuNode>& menu,
                        std::optional<Point> at) override;

    // The shown copy of a picture, made once however often it is shown.
    QIcon shown_icon(const std::shared_ptr<const Icon>& picture);
    void send_to_page(const PageDocument& page, const char* dom_event, const nlohmann::json& detail);
    QtRuntime& runtime() { return runtime_; }

private:
    struct PageTray;
    struct ShownPicture;
    // Builds the page's menu and opens it, closing the page menu still open.
    void open_menu(const PageDocument& page, const MenuNode& root, const QPoint& where);
    void open_tray_menu(PageTray& tray);

    QtRuntime& runtime_;
    std::shared_ptr<const Icon> fallback_icon_;
    std::map<ResourceId, std::unique_ptr<PageTray>> trays_;
    std::map<const Icon*, ShownPicture> shown_pictures_;
    QPointer<QMenu> open_menu_;
};

}  // namespace shell::qt
