#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <shell/icon.hpp>
#include <string>

#include "core/page_ui.hpp"

class QMenu;
class QSystemTrayIcon;

namespace shell::qt {

class QtRuntime;

// The Qt side of page-made images, menus and tray icons: decoding with Qt's
// image readers, QMenus built from the page's menu model when they open, and
// one QSystemTrayIcon per page tray icon. Menu choices and tray clicks reach
// the page that made them as DOM events. Event-loop thread only.
class PageUiEffectsQt : public QObject, public PageUiEffects {
    Q_OBJECT
public:
    PageUiEffectsQt(QtRuntime& runtime, Icon fallback_icon);
    ~PageUiEffectsQt() override;

    Result<Icon> decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) override;
    Result<> show_tray(const TrayModel& tray) override;
    void remove_tray(const TrayModel& tray) override;
    Result<> popup_menu(const std::string& page, const std::shared_ptr<MenuNode>& menu,
                        std::optional<Point> at) override;

private:
    struct PageTray;
    QMenu* build_menu(const std::string& page, const MenuNode& root, const MenuLimits& limits);
    void fill_menu(QMenu& menu, const std::string& page, const MenuNode& node, std::size_t depth,
                   std::size_t& budget);
    void send_to_page(const std::string& page, const char* dom_event, const nlohmann::json& detail);
    void open_tray_menu(PageTray& tray);

    QtRuntime& runtime_;
    Icon fallback_icon_;
    std::map<ResourceId, std::unique_ptr<PageTray>> trays_;
};

}  // namespace shell::qt
