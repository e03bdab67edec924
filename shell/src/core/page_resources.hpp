#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <shell/error.hpp>
#include <shell/icon.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/menu_model.hpp"
#include "core/resource_ids.hpp"

namespace shell {

// A tray icon a page made, beside the application's own.
struct TrayModel {
    ResourceId rid = 0;
    std::string id;
    std::string page;  // the window whose page made it; its events go there
    std::shared_ptr<const Icon> icon;
    std::shared_ptr<MenuNode> menu;
    std::optional<std::string> tooltip;
    std::optional<std::string> title;
    bool visible = true;
    bool menu_on_left_click = true;
    bool icon_as_template = false;
    std::optional<std::string> temp_dir_path;
};

using PageResource =
    std::variant<std::shared_ptr<const Icon>, std::shared_ptr<MenuNode>, std::shared_ptr<TrayModel>>;

struct PageResourceLimits {
    std::size_t resources_per_page = 512;
    std::size_t image_bytes_per_page = 32u * 1024u * 1024u;
    std::size_t trays_per_page = 8;
};

// The images, menus, menu items and tray icons of every page, by resource
// id. A page reaches only what it made itself: another page's id, the
// application's own tray icon and menu are simply not here. Everything of a
// page goes when the page does. Not thread-safe: the shell keeps it on the
// event-loop thread.
class PageResources {
public:
    explicit PageResources(PageResourceLimits limits = {}) : limits_(limits) {}

    // Records a new resource of a page and gives it an id (also written into
    // menu items and tray icons). Refused over the page's limits.
    Result<ResourceId> add(const std::string& page, PageResource resource);

    Result<std::shared_ptr<const Icon>> image(const std::string& page, ResourceId rid) const;
    // A menu or submenu when `container` is set, any menu item otherwise.
    Result<std::shared_ptr<MenuNode>> menu_node(const std::string& page, ResourceId rid) const;
    Result<std::shared_ptr<MenuNode>> menu(const std::string& page, ResourceId rid) const;
    Result<std::shared_ptr<TrayModel>> tray(const std::string& page, ResourceId rid) const;
    std::shared_ptr<TrayModel> tray_by_id(const std::string& page, std::string_view id) const;
    bool tray_id_taken(std::string_view id) const;

    // Forgets one resource of a page and hands it back (for the caller to
    // undo its effects, e.g. remove a tray icon); nothing when the page has
    // no resource with that id. A closed item also leaves every menu of the
    // page.
    std::optional<PageResource> close(const std::string& page, ResourceId rid);
    // Forgets everything of a page, handing it back.
    std::vector<PageResource> close_all(const std::string& page);
    // Everything of every page (at exit).
    std::vector<PageResource> close_everything();

    std::size_t count(const std::string& page) const;

private:
    struct Page {
        std::map<ResourceId, PageResource> resources;
        std::size_t image_bytes = 0;
        std::size_t trays = 0;
    };
    const PageResource* find(const std::string& page, ResourceId rid) const;
    static Error unknown(ResourceId rid);
    static Error not_a(ResourceId rid, std::string_view what);

    PageResourceLimits limits_;
    std::map<std::string, Page> pages_;
};

}  // namespace shell
