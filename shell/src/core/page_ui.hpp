#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <shell/error.hpp>
#include <shell/page_arguments.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/menu_model.hpp"
#include "core/page_image.hpp"
#include "core/page_resources.hpp"

namespace shell {

// What the toolkit does for the page-made images, menus and tray icons.
class PageUiEffects {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    virtual ~PageUiEffects() = default;
    // PNG, ICO or JPEG bytes to pixels, refusing pictures over the limits
    // before decoding them.
    virtual Result<Icon> decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) = 0;
    // Shows a tray icon as the model describes it, or brings a shown one up
    // to date.
    virtual Result<> show_tray(const TrayModel& tray) = 0;
    virtual void remove_tray(const TrayModel& tray) = 0;
    // Opens a menu in the page's window, at a point of the window or at the
    // pointer.
    virtual Result<> popup_menu(const std::string& page, const std::shared_ptr<MenuNode>& menu,
                                std::optional<Point> at) = 0;
};

struct PageUiLimits {
    ImageLimits image;
    MenuLimits menu;
    PageResourceLimits resources;
    std::size_t max_tooltip_bytes = 1024;
    std::size_t max_accelerator_bytes = 64;
};

// The image, menu and tray groups of page operations, and the closing of
// their resources. `page` is the calling window's label: a page works only
// on what it made. Runs on the event-loop thread only.
//
//   image|new          {rgba: [bytes], width, height}             {rid, width, height}
//   image|from_bytes   {bytes: [bytes]}  (PNG, ICO or JPEG)       {rid, width, height}
//   image|from_path    {path} relative to the data folder         {rid, width, height}
//   image|rgba         {rid}                                      [bytes]
//   image|size         {rid}                                      {width, height}
//   menu|new           {kind, options?}                           {rid, id}
//       kind: Menu, Submenu, MenuItem, Check, Icon, Predefined
//       options: id, text, enabled, checked, accelerator, icon (image rid),
//                item (predefined name), items ([item rids])
//   menu|create_default {}                                        {rid, id}
//   menu|append, prepend {rid, items: [rids]}                     null
//   menu|insert        {rid, items: [rids], position}             null
//   menu|remove        {rid, item}                                null
//   menu|remove_at     {rid, position}                            {rid, kind, id} or null
//   menu|items         {rid}                                      [{rid, kind, id}]
//   menu|get           {rid, id}                                  {rid, kind, id} or null
//   menu|text, set_text {rid, text?}; is_enabled, set_enabled {rid, enabled?};
//   menu|is_checked, set_checked {rid, checked?}; set_accelerator {rid, accelerator|null};
//   menu|set_icon      {rid, icon: rid|null}
//   menu|popup         {rid, at?: {x, y}}                         null
//   tray|new           {options?: {id, icon, menu, tooltip, title, showMenuOnLeftClick,
//                                  iconAsTemplate, tempDirPath}}  {rid, id}
//   tray|get_by_id     {id}                                       rid or null
//   tray|remove_by_id  {id}                                       null
//   tray|set_icon {rid, icon|null}; set_menu {rid, menu|null}; set_tooltip {rid, tooltip|null};
//   tray|set_title {rid, title|null}; set_visible {rid, visible};
//   tray|set_show_menu_on_left_click {rid, onLeft}; set_temp_dir_path {rid, path|null};
//   tray|set_icon_as_template {rid, asTemplate}; set_icon_with_as_template {rid, icon|null, asTemplate}
class PageUi {
public:
    PageUi(PageUiEffects& effects, std::filesystem::path data_folder, std::set<std::string> reserved_tray_ids,
           PageUiLimits limits = {});

    // Nothing when the group or operation is not one of these.
    std::optional<Result<nlohmann::json>> run(std::string_view group, std::string_view operation,
                                              const std::string& page, const PageArguments& args);
    // Closes one resource of the page (false: not one of its own).
    bool close(const std::string& page, ResourceId rid);
    // The page went away (navigated, reloaded, closed): all it made goes.
    void page_gone(const std::string& page);
    void close_everything();

    const PageResources& resources() const { return resources_; }

private:
    Result<nlohmann::json> run_image(std::string_view operation, const std::string& page,
                                     const PageArguments& args);
    Result<nlohmann::json> run_menu(std::string_view operation, const std::string& page,
                                    const PageArguments& args);
    Result<nlohmann::json> run_tray(std::string_view operation, const std::string& page,
                                    const PageArguments& args);
    Result<nlohmann::json> add_image(const std::string& page, Icon image);
    Result<nlohmann::json> new_menu_node(const std::string& page, const PageArguments& args);
    Result<nlohmann::json> new_tray(const std::string& page, const PageArguments& args);
    void undo(const PageResource& resource);

    PageUiEffects& effects_;
    std::filesystem::path data_folder_;
    std::set<std::string> reserved_tray_ids_;
    PageUiLimits limits_;
    PageResources resources_;
};

}  // namespace shell
