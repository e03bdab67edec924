#pragma once

#include <cstddef>
#include <cstdint>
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
#include "core/page_document.hpp"
#include "core/resource_ids.hpp"

namespace shell {

// A tray icon a page made, beside the application's own.
struct TrayModel {
    ResourceId rid = 0;
    std::string id;
    PageDocument page;  // the document that made it; its events go there and nowhere else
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
    // Every picture a page keeps alive, open as an image or still shown by
    // a menu item or tray icon, with the small copy the toolkit shows.
    std::size_t picture_bytes_per_page = 64u * 1024u * 1024u;
    std::size_t trays_per_page = 8;
};

// Side of the largest copy of a picture the toolkit keeps for showing it.
inline constexpr std::uint32_t shown_picture_side = 64;
// What a picture costs a page: its pixels and the copy that is shown.
std::size_t picture_cost(const Icon& picture);

// The images, menus, menu items and tray icons of every page document, by
// resource id. A document reaches only what it made itself: another
// document's id, the application's own tray icon and menu are simply not
// here. Everything of a document goes when the document does. Not
// thread-safe: the shell keeps it on the event-loop thread.
class PageResources {
public:
    explicit PageResources(PageResourceLimits limits = {}) : limits_(limits) {}

    // Records a new resource of a page and gives it an id (also written into
    // menu items and tray icons). Refused over the page's limits.
    Result<ResourceId> add(const PageDocument& page, PageResource resource);

    Result<std::shared_ptr<const Icon>> image(const PageDocument& page, ResourceId rid) const;
    // Any menu item, menus and submenus included.
    Result<std::shared_ptr<MenuNode>> menu_node(const PageDocument& page, ResourceId rid) const;
    // A menu or submenu only.
    Result<std::shared_ptr<MenuNode>> menu(const PageDocument& page, ResourceId rid) const;
    Result<std::shared_ptr<TrayModel>> tray(const PageDocument& page, ResourceId rid) const;
    std::shared_ptr<TrayModel> tray_by_id(const PageDocument& page, std::string_view id) const;
    bool tray_id_taken(std::string_view id) const;
    // Whether a menu item, menu or tray icon of the document is named `id`.
    bool id_in_use(const PageDocument& page, std::string_view id) const;
    // Every menu and submenu of the document: each may be opened on its own.
    std::vector<std::shared_ptr<MenuNode>> menus(const PageDocument& page) const;
    // Bytes of every picture the document keeps alive (see picture_cost).
    std::size_t picture_bytes(const PageDocument& page) const;

    // Forgets one resource of a page and hands it back (for the caller to
    // undo its effects, e.g. remove a tray icon); nothing when the page has
    // no resource with that id. A closed item also leaves every menu of the
    // page.
    std::optional<PageResource> close(const PageDocument& page, ResourceId rid);
    // Forgets everything that documents of a window other than `kept` made:
    // a new document has replaced them, or the window closed (no token kept).
    std::vector<PageResource> close_others(const std::string& window, const std::string& kept_token);
    // Everything of every page (at exit).
    std::vector<PageResource> close_everything();

private:
    struct Page {
        std::map<ResourceId, PageResource> resources;
        std::size_t trays = 0;
    };
    const PageResource* find(const PageDocument& page, ResourceId rid) const;
    static Error unknown(ResourceId rid);
    static Error not_a(ResourceId rid, std::string_view what);

    PageResourceLimits limits_;
    std::map<PageDocument, Page> pages_;
};

}  // namespace shell
