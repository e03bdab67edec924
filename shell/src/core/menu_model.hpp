#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <shell/error.hpp>
#include <shell/icon.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/resource_ids.hpp"

namespace shell {

// Menus that pages build: a menu or submenu holds items; items may be shared
// between menus, as a page may put one item into two menus.
enum class MenuKind { Menu, Submenu, Text, Check, Icon, Predefined };

// Ready-made items that act on the page's own web view. Items that would
// end, close, minimise or hide things a page may not touch are not offered.
enum class PredefinedItem { Separator, Copy, Cut, Paste, SelectAll, Undo, Redo };

struct MenuLimits {
    std::size_t max_text_bytes = 1024;
    std::size_t max_id_bytes = 256;
    std::size_t max_children = 200;
    std::size_t max_depth = 8;
    // Items a menu shows when opened, counting an item as often as it appears.
    std::size_t max_shown_items = 2000;
};

struct MenuNode {
    MenuKind kind = MenuKind::Text;
    ResourceId rid = 0;
    std::string id;  // the page's name for the item; menu events carry it
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;
    std::shared_ptr<const Icon> icon;
    PredefinedItem predefined = PredefinedItem::Separator;
    std::vector<std::shared_ptr<MenuNode>> children;

    bool holds_items() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
};

std::string_view kind_name(MenuKind kind);
Result<MenuKind> parse_menu_kind(std::string_view name);
Result<PredefinedItem> parse_predefined_item(std::string_view name);
// The label an item of this kind shows unless the page gives another.
std::string default_text(PredefinedItem item);

// Places items at `position` (0 = first, size = last) in a menu or submenu.
// Refuses, leaving the menu unchanged, when an item is the menu itself or
// holds it (a menu inside itself never ends), when the menu would hold too
// many items, or when nesting or the number of items shown would exceed the
// limits.
Result<> insert_items(MenuNode& menu, std::size_t position,
                      const std::vector<std::shared_ptr<MenuNode>>& items, const MenuLimits& limits);

// Removes the first occurrence of an item; false when it is not there.
bool remove_item(MenuNode& menu, const MenuNode* item);
// Removes and returns the item at a position; null when out of range.
std::shared_ptr<MenuNode> remove_item_at(MenuNode& menu, std::size_t position);
// Removes an item from every menu in a tree (for a closed item).
void remove_everywhere(MenuNode& root, const MenuNode* item);

// The first item with this page id, searching submenus depth first.
std::shared_ptr<MenuNode> find_item(const MenuNode& root, std::string_view id);

// True when `target` is `root` or somewhere inside it.
bool reaches(const MenuNode& root, const MenuNode* target);
// Levels of submenus below `root` (0 for a menu of plain items).
std::size_t nesting_depth(const MenuNode& root);
// Items shown when `root` opens, each occurrence counted; stops at `cap`.
std::size_t shown_items(const MenuNode& root, std::size_t cap);
// Whether a whole menu keeps within the nesting and shown-item limits.
Result<> check_menu_limits(const MenuNode& root, const MenuLimits& limits);

// Receives a menu as it is shown, item by item, submenus opened and closed
// around their items.
class MenuLayout {
public:
    virtual ~MenuLayout() = default;
    virtual void item(const std::shared_ptr<MenuNode>& item) = 0;
    virtual void open_submenu(const std::shared_ptr<MenuNode>& submenu) = 0;
    virtual void close_submenu() = 0;
};
// Walks `root` the way it is shown: the same levels and the same count of
// items that check_menu_limits accepts, so every accepted menu shows whole
// and nothing past the limits is ever built.
void lay_out_menu(const MenuNode& root, const MenuLimits& limits, MenuLayout& layout);

}  // namespace shell
