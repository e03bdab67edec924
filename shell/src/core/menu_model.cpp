#include "core/menu_model.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

namespace shell {
namespace {

constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kind_names{{
    {MenuKind::Menu, "Menu"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::Text, "MenuItem"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
    {MenuKind::Predefined, "Predefined"},
}};

constexpr std::array<std::pair<PredefinedItem, std::string_view>, 7> predefined_names{{
    {PredefinedItem::Separator, "Separator"},
    {PredefinedItem::Copy, "Copy"},
    {PredefinedItem::Cut, "Cut"},
    {PredefinedItem::Paste, "Paste"},
    {PredefinedItem::SelectAll, "SelectAll"},
    {PredefinedItem::Undo, "Undo"},
    {PredefinedItem::Redo, "Redo"},
}};

// Known elsewhere, but they act on the application or on windows in ways
// pages are not allowed to.
constexpr std::array<std::string_view, 11> withheld_items{"Minimize",   "Maximize", "Fullscreen",     "Hide",
                                                          "HideOthers", "ShowAll",  "CloseWindow",    "Quit",
                                                          "About",      "Services", "BringAllToFront"};

bool reaches_from(const MenuNode& node, const MenuNode* target, std::set<const MenuNode*>& seen) {
    if (&node == target) return true;
    if (!seen.insert(&node).second) return false;
    return std::ranges::any_of(node.children,
                               [&](const auto& child) { return reaches_from(*child, target, seen); });
}

std::size_t depth_of(const MenuNode& node, std::map<const MenuNode*, std::size_t>& known) {
    if (auto found = known.find(&node); found != known.end()) return found->second;
    std::size_t depth = 0;
    for (const auto& child : node.children) {
        if (child->holds_items()) depth = std::max(depth, 1 + depth_of(*child, known));
    }
    known.emplace(&node, depth);
    return depth;
}

void count_shown(const MenuNode& node, std::size_t cap, std::size_t& count) {
    for (const auto& child : node.children) {
        if (count >= cap) return;
        ++count;
        count_shown(*child, cap, count);
    }
}

// `level` counts the submenus above `node`'s items: a root's submenus are on
// level 1, as nesting_depth counts them.
void lay_out_from(const MenuNode& node, std::size_t level, const MenuLimits& limits, std::size_t& budget,
                  MenuLayout& layout) {
    for (const auto& child : node.children) {
        if (budget == 0) return;
        --budget;
        if (child->kind != MenuKind::Submenu) {
            layout.item(child);
            continue;
        }
        layout.open_submenu(child);
        if (level + 1 <= limits.max_depth) lay_out_from(*child, level + 1, limits, budget, layout);
        layout.close_submenu();
    }
}

std::shared_ptr<MenuNode> find_from(const MenuNode& node, std::string_view id,
                                    std::set<const MenuNode*>& seen) {
    if (!seen.insert(&node).second) return nullptr;
    for (const auto& child : node.children) {
        if (child->id == id) return child;
        if (auto found = find_from(*child, id, seen)) return found;
    }
    return nullptr;
}

void remove_from(MenuNode& node, const MenuNode* item, std::set<const MenuNode*>& seen) {
    if (!seen.insert(&node).second) return;
    std::erase_if(node.children, [&](const auto& child) { return child.get() == item; });
    for (const auto& child : node.children) remove_from(*child, item, seen);
}

}  // namespace

std::string_view kind_name(MenuKind kind) {
    for (const auto& [value, name] : kind_names)
        if (value == kind) return name;
    return "MenuItem";
}

Result<MenuKind> parse_menu_kind(std::string_view name) {
    for (const auto& [value, known] : kind_names)
        if (known == name) return value;
    return fail("unknown menu item kind \"" + std::string(name) +
                "\": expected Menu, Submenu, MenuItem, Check, Icon or Predefined");
}

Result<PredefinedItem> parse_predefined_item(std::string_view name) {
    for (const auto& [value, known] : predefined_names)
        if (known == name) return value;
    if (std::ranges::find(withheld_items, name) != withheld_items.end())
        return fail("the predefined item " + std::string(name) + " is not available in page menus");
    return fail("unknown predefined item \"" + std::string(name) + "\"");
}

std::string default_text(PredefinedItem item) {
    switch (item) {
        case PredefinedItem::Separator:
            return "";
        case PredefinedItem::Copy:
            return "Копировать";
        case PredefinedItem::Cut:
            return "Вырезать";
        case PredefinedItem::Paste:
            return "Вставить";
        case PredefinedItem::SelectAll:
            return "Выделить всё";
        case PredefinedItem::Undo:
            return "Отменить";
        case PredefinedItem::Redo:
            return "Повторить";
    }
    return "";
}

bool reaches(const MenuNode& root, const MenuNode* target) {
    std::set<const MenuNode*> seen;
    return reaches_from(root, target, seen);
}

std::size_t nesting_depth(const MenuNode& root) {
    std::map<const MenuNode*, std::size_t> known;
    return depth_of(root, known);
}

std::size_t shown_items(const MenuNode& root, std::size_t cap) {
    std::size_t count = 0;
    count_shown(root, cap, count);
    return count;
}

Result<> check_menu_limits(const MenuNode& root, const MenuLimits& limits) {
    if (nesting_depth(root) > limits.max_depth)
        return fail("submenus nest at most " + std::to_string(limits.max_depth) + " levels deep");
    if (shown_items(root, limits.max_shown_items + 1) > limits.max_shown_items)
        return fail("a menu shows at most " + std::to_string(limits.max_shown_items) + " items");
    return {};
}

void lay_out_menu(const MenuNode& root, const MenuLimits& limits, MenuLayout& layout) {
    std::size_t budget = limits.max_shown_items;
    lay_out_from(root, 0, limits, budget, layout);
}

Result<> insert_items(MenuNode& menu, std::size_t position,
                      const std::vector<std::shared_ptr<MenuNode>>& items, const MenuLimits& limits) {
    if (!menu.holds_items()) return fail("only a menu or a submenu holds items");
    if (position > menu.children.size())
        return fail("position " + std::to_string(position) + " is past the end of the menu (" +
                    std::to_string(menu.children.size()) + " items)");
    if (menu.children.size() + items.size() > limits.max_children)
        return fail("a menu holds at most " + std::to_string(limits.max_children) + " items");
    std::size_t depth = nesting_depth(menu);
    std::size_t shown = shown_items(menu, limits.max_shown_items + 1);
    for (const auto& item : items) {
        if (!item) return fail("a menu item is missing");
        if (item->kind == MenuKind::Menu) return fail("a menu cannot be an item; use a submenu");
        if (reaches(*item, &menu)) return fail("a submenu cannot hold the menu it is in");
        if (item->holds_items()) depth = std::max(depth, 1 + nesting_depth(*item));
        shown += 1 + shown_items(*item, limits.max_shown_items + 1);
    }
    if (depth > limits.max_depth)
        return fail("submenus nest at most " + std::to_string(limits.max_depth) + " levels deep");
    if (shown > limits.max_shown_items)
        return fail("a menu shows at most " + std::to_string(limits.max_shown_items) + " items");
    menu.children.insert(menu.children.begin() + static_cast<std::ptrdiff_t>(position), items.begin(),
                         items.end());
    return {};
}

bool remove_item(MenuNode& menu, const MenuNode* item) {
    auto found = std::ranges::find_if(menu.children, [&](const auto& child) { return child.get() == item; });
    if (found == menu.children.end()) return false;
    menu.children.erase(found);
    return true;
}

std::shared_ptr<MenuNode> remove_item_at(MenuNode& menu, std::size_t position) {
    if (position >= menu.children.size()) return nullptr;
    auto item = menu.children[position];
    menu.children.erase(menu.children.begin() + static_cast<std::ptrdiff_t>(position));
    return item;
}

void remove_everywhere(MenuNode& root, const MenuNode* item) {
    std::set<const MenuNode*> seen;
    remove_from(root, item, seen);
}

std::shared_ptr<MenuNode> find_item(const MenuNode& root, std::string_view id) {
    std::set<const MenuNode*> seen;
    return find_from(root, id, seen);
}

}  // namespace shell
