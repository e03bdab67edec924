#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <shell/error.hpp>
#include <span>
#include <string>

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

// What every image, menu and tray operation works on: the toolkit, the
// folder pictures may be read from, the tray ids the application keeps for
// itself, the limits, and the resources of every page. Event-loop thread
// only.
struct PageUiState {
    PageUiState(PageUiEffects& effects, std::optional<std::filesystem::path> data_folder,
                std::set<std::string> reserved_tray_ids, PageUiLimits limits);

    // Files a picture as a new image of the page: {rid, width, height}.
    Result<nlohmann::json> add_image(const PageDocument& page, Icon image);
    // Closes one resource of the page and undoes what showing it did
    // (false: not one of its own).
    bool close(const PageDocument& page, ResourceId rid);
    // Takes back from the toolkit what a closed resource put there.
    void undo(const PageResource& resource);
    // An id the page chose must neither look like a name the shell gives
    // nor name something else of the page.
    Result<> check_chosen_id(const PageDocument& page, const std::optional<std::string>& id) const;
    // Every menu of the page that holds `changed` still keeps within the
    // limits (a submenu that grows makes the menus around it show more).
    Result<> check_menus_holding(const PageDocument& page, const MenuNode& changed) const;

    PageUiEffects& effects;
    std::optional<std::filesystem::path> data_folder;
    std::set<std::string> reserved_tray_ids;
    PageUiLimits limits;
    PageResources resources;
};

}  // namespace shell
