#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <shell/error.hpp>
#include <shell/page_arguments.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/menu_model.hpp"
#include "core/page_document.hpp"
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
    // before decoding them. Called from any thread.
    virtual Result<Icon> decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) = 0;
    // Shows a tray icon as the model describes it, or brings a shown one up
    // to date.
    virtual Result<> show_tray(const TrayModel& tray) = 0;
    virtual void remove_tray(const TrayModel& tray) = 0;
    // Opens a menu in the page's window, at a point of the window or at the
    // pointer, closing any page menu still open.
    virtual Result<> popup_menu(const PageDocument& page, const std::shared_ptr<MenuNode>& menu,
                                std::optional<Point> at) = 0;
};

struct PageUiLimits {
    ImageLimits image;
    MenuLimits menu;
    PageResourceLimits resources;
    std::size_t max_tooltip_bytes = 1024;
    std::size_t max_accelerator_bytes = 64;
};

using ImageDecoder = std::function<Result<Icon>(std::span<const std::uint8_t>, const ImageLimits&)>;

// The picture of image|from_bytes or image|from_path, read and decoded.
// Touches no page state, so the shell runs it on the calling worker and a
// slow or hostile picture never holds up the event loop. Without a data
// folder there is nothing a path may name, and from_path is refused.
Result<Icon> load_page_image(std::string_view operation, const PageArguments& args,
                             const std::optional<std::filesystem::path>& data_folder,
                             const ImageLimits& limits, const ImageDecoder& decode);

// The image, menu and tray groups of page operations, and the closing of
// their resources. `page` is the calling document: it works only on what it
// made. Runs on the event-loop thread only.
//
//   image|new          {rgba: [bytes], width, height}             {rid, width, height}
//   image|from_bytes   {bytes: [bytes]}  (PNG, ICO or JPEG)       {rid, width, height}
//   image|from_path    {path} relative to the data folder         {rid, width, height}
//   image|rgba         {rid}                                      [bytes]
//   image|size         {rid}                                      {width, height}
//   menu|new           {kind, options?}                           {rid, id}
//       ids name one item, menu or tray icon of the document; without one
//       the shell names it "rid:" + its resource id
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
    PageUi(PageUiEffects& effects, std::optional<std::filesystem::path> data_folder,
           std::set<std::string> reserved_tray_ids, PageUiLimits limits = {});

    // Nothing when the group or operation is not one of these.
    std::optional<Result<nlohmann::json>> run(std::string_view group, std::string_view operation,
                                              const PageDocument& page, const PageArguments& args);
    // Files a picture that load_page_image made as a new image of the page.
    Result<nlohmann::json> add_image(const PageDocument& page, Icon image);
    // Closes one resource of the page (false: not one of its own).
    bool close(const PageDocument& page, ResourceId rid);
    // A new document was committed in the window: what the documents before
    // it made goes. A navigation that never commits (a link answering 204, a
    // download, a stopped load) leaves the page and its resources alone.
    void document_replaced(const std::string& window, const std::string& new_token);
    // The document went away with nothing after it (its window closed).
    void document_gone(const PageDocument& page);
    void close_everything();
    const PageUiLimits& limits() const { return limits_; }

    const PageResources& resources() const { return resources_; }

private:
    Result<nlohmann::json> run_image(std::string_view operation, const PageDocument& page,
                                     const PageArguments& args);
    Result<nlohmann::json> run_menu(std::string_view operation, const PageDocument& page,
                                    const PageArguments& args);
    Result<nlohmann::json> run_tray(std::string_view operation, const PageDocument& page,
                                    const PageArguments& args);
    Result<nlohmann::json> new_menu_node(const PageDocument& page, const PageArguments& args);
    Result<nlohmann::json> new_tray(const PageDocument& page, const PageArguments& args);
    Result<> check_chosen_id(const PageDocument& page, const std::optional<std::string>& id) const;
    Result<> check_menus_holding(const PageDocument& page, const MenuNode& changed) const;
    void undo(const PageResource& resource);

    PageUiEffects& effects_;
    std::optional<std::filesystem::path> data_folder_;
    std::set<std::string> reserved_tray_ids_;
    PageUiLimits limits_;
    PageResources resources_;
};

}  // namespace shell
