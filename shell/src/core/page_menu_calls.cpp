// The menu group of page operations. Ids name one item, menu or tray icon
// of the document; without one the shell names it "rid:" + its resource id.
#include <cstdint>
#include <limits>
#include <utility>

#include "core/page_call.hpp"

namespace shell {
namespace {

using Json = nlohmann::json;

// The options of menu|new, read whole before anything is made.
struct MenuNodeOptions {
    // Empty means the page chose no id; new_menu_node then names the node after its resource id.
    std::optional<std::string> id;
    std::optional<std::string> text;
    std::optional<bool> enabled;
    // Kept optional because sending the option at all matters: even false is refused for a node
    // that is not a check item.
    std::optional<bool> checked;
    std::optional<std::string> accelerator;
    // The id of an image the page has already made; new_menu_node resolves it to the picture.
    std::optional<ResourceId> icon;
};

// Reads the options one after another and stops at the first bad one, whose error the page sees.
// It changes nothing, so a refusal here leaves no trace.
Result<MenuNodeOptions> read_menu_node_options(const PageCall& call, const PageArguments& options) {
    const auto& limits = call.ui.limits;
    auto id = bounded(options.optional_text("id"), "id", limits.menu.max_id_bytes);
    if (!id) return std::unexpected(id.error());
    // The chosen id is tested now, before the node exists, so a refused id costs the page no
    // resource.
    if (auto free = call.ui.check_chosen_id(call.page, *id); !free) return std::unexpected(free.error());
    auto text = bounded(options.optional_text("text"), "text", limits.menu.max_text_bytes);
    if (!text) return std::unexpected(text.error());
    auto enabled = options.optional_flag("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    auto checked = options.optional_flag("checked");
    if (!checked) return std::unexpected(checked.error());
    auto accelerator =
        bounded(options.optional_text("accelerator"), "accelerator", limits.max_accelerator_bytes);
    if (!accelerator) return std::unexpected(accelerator.error());
    auto icon = optional_rid(options, "icon");
    if (!icon) return std::unexpected(icon.error());
    return MenuNodeOptions{std::move(*id), std::move(*text),        *enabled,
                           *checked,       std::move(*accelerator), *icon};
}

// The items a new menu or submenu starts with: {items: [item rids]}.
Result<> fill_new_menu(const PageCall& call, const PageArguments& options, MenuNode& node) {
    // Without this test an items option on a plain item would give it children that the other
    // operations refuse to touch.
    if (!node.holds_items()) return fail("only a menu or a submenu holds items");
    auto list = options.value("items");
    if (!list) return std::unexpected(list.error());
    // Stricter than append, prepend and insert: menu_items_named also takes a single id, but here
    // a list is required.
    if (!(*list)->is_array())
        return std::unexpected(PageArguments::wrong_kind("items", "an array of item ids"));
    auto items = menu_items_named(call, **list, "item");
    if (!items) return std::unexpected(items.error());
    // The node is new and has no children, so position 0 keeps the items in the order of the list.
    // The menu limits apply here as they do to later insertions.
    return insert_items(node, 0, *items, call.ui.limits.menu);
}

// {kind, options?} → {rid, id}
//   kind: Menu, Submenu, MenuItem, Check, Icon, Predefined
//   options: id, text, enabled, checked, accelerator, icon (image rid),
//            item (predefined name), items ([item rids])
Result<Json> new_menu_node(const PageCall& call) {
    // The call runs in three stages: read kind and options, build and check the node, then file
    // it. Until the add near the end the node belongs to this function alone, so the returns
    // before it leave no resource behind.
    auto kind_text = call.args.text("kind");
    if (!kind_text) return std::unexpected(kind_text.error());
    auto kind = parse_menu_kind(*kind_text);
    if (!kind) return std::unexpected(kind.error());
    auto options = options_argument(call.args);
    if (!options) return std::unexpected(options.error());
    auto read = read_menu_node_options(call, *options);
    if (!read) return std::unexpected(read.error());

    auto node = std::make_shared<MenuNode>();
    node->kind = *kind;
    // A predefined node must name its item. It takes that item's default text first, which the
    // text option below may replace.
    if (*kind == MenuKind::Predefined) {
        auto item = options->text("item");
        if (!item) return std::unexpected(item.error());
        auto predefined = parse_predefined_item(*item);
        if (!predefined) return std::unexpected(predefined.error());
        node->predefined = *predefined;
        node->text = default_text(*predefined);
    }
    // Comes after the predefined block on purpose. Moved above it, a text sent by the page would
    // be overwritten by the default.
    if (read->text) node->text = std::move(*read->text);
    // An item is enabled unless the page says otherwise.
    node->enabled = read->enabled.value_or(true);
    // Tests whether the option was sent, not its value: {checked: false} on a MenuItem is an error
    // too.
    if (read->checked) {
        if (*kind != MenuKind::Check) return fail("only a check item has a check mark");
        node->checked = *read->checked;
    }
    node->accelerator = std::move(read->accelerator);
    if (read->icon && *kind != MenuKind::Icon && *kind != MenuKind::Submenu)
        return fail("only an icon item or a submenu has an icon");
    // With no icon option this yields a null picture and not an error, so the node simply has no
    // icon.
    auto icon = image_of(call, read->icon);
    if (!icon) return std::unexpected(icon.error());
    node->icon = *icon;
    if (options->has("items"))
        if (auto filled = fill_new_menu(call, *options, *node); !filled)
            return std::unexpected(filled.error());
    // add gives the node its rid and keeps a second pointer to the same object, so what is set on
    // the node afterwards also shows in the filed resource. It fails when the page already holds
    // its full number of resources.
    auto rid = call.ui.resources.add(call.page, node);
    if (!rid) return std::unexpected(rid.error());
    // Must follow add, because the default name is built from the resource id: resource 12 without
    // a chosen id is named "rid:12".
    node->id = read->id ? std::move(*read->id) : default_resource_name(*rid);
    return Json{{"rid", *rid}, {"id", node->id}};
}

// {} → {rid, id}: an edit menu, the only ready-made items a page may have.
Result<Json> new_default_menu(const PageCall& call) {
    // Collects what this call has filed so far, so that a failure halfway can close it again.
    std::vector<std::shared_ptr<MenuNode>> made;
    // Builds one node, files it and notes it in the list above. For kinds other than Predefined
    // the item argument is a mere filler, and for Predefined the text argument is ignored in
    // favour of the default text.
    auto make = [&](MenuKind kind, PredefinedItem item,
                    std::string text) -> Result<std::shared_ptr<MenuNode>> {
        auto node = std::make_shared<MenuNode>();
        node->kind = kind;
        node->predefined = item;
        node->text = kind == MenuKind::Predefined ? default_text(item) : std::move(text);
        auto rid = call.ui.resources.add(call.page, node);
        if (!rid) return std::unexpected(rid.error());
        node->id = default_resource_name(*rid);
        made.push_back(node);
        return node;
    };
    // Takes back a partly built menu. If the page has room for four more resources, Undo, Redo,
    // Separator and Cut are filed, Copy is refused, and those four are closed again.
    auto undo_made = [&] {
        for (const auto& node : made) (void)call.ui.resources.close(call.page, node->rid);
    };
    std::vector<std::shared_ptr<MenuNode>> edit_items;
    // The items appear in this order. With the submenu and the menu around them, a full call files
    // ten resources: 8 + 1 + 1.
    for (auto item : {PredefinedItem::Undo, PredefinedItem::Redo, PredefinedItem::Separator,
                      PredefinedItem::Cut, PredefinedItem::Copy, PredefinedItem::Paste,
                      PredefinedItem::Separator, PredefinedItem::SelectAll}) {
        auto node = make(MenuKind::Predefined, item, "");
        // The comma runs the cleanup first and then returns the error.
        if (!node) return undo_made(), std::unexpected(node.error());
        edit_items.push_back(*node);
    }
    // Separator only fills the parameter here; the node's kind is Submenu, and its label is the
    // text passed along.
    auto edit = make(MenuKind::Submenu, PredefinedItem::Separator, "Правка");
    if (!edit) return undo_made(), std::unexpected(edit.error());
    (*edit)->children = edit_items;
    auto menu = make(MenuKind::Menu, PredefinedItem::Separator, "");
    if (!menu) return undo_made(), std::unexpected(menu.error());
    (*menu)->children = {*edit};
    // Only the outer menu is reported. The page reaches the submenu and its items through the
    // items operation.
    return Json{{"rid", (*menu)->rid}, {"id", (*menu)->id}};
}

// Application, window and help menus are not a page's to set here.
Result<Json> unavailable(const PageCall& call) {
    // These names stay in the table so that a page gets this explanation and is not told that the
    // operation is unknown.
    return fail("plugin:menu|" + std::string(call.operation) + " is not available on this platform");
}

// An operation on one menu, submenu or item: {rid, ...}.
struct ItemCall {
    // A reference to the call on_item received, valid while the handler runs; an ItemCall must not
    // be stored for later.
    const PageCall& call;
    ResourceId rid;
    // Shares ownership, so the node lives until the handler is done even if its resource is closed
    // meanwhile.
    std::shared_ptr<MenuNode> node;

    MenuNode& item() const { return *node; }
    // Lookup by rid accepts plain items as well as menus, so handlers that work on children call
    // this first.
    Result<> require_menu() const {
        if (node->holds_items()) return {};
        return fail("resource " + std::to_string(rid) + " is not a menu or submenu");
    }
};
using ItemHandler = Result<Json> (*)(const ItemCall& call);

// Adapts an ItemHandler to the plain function type of the table. It reads rid, finds the node
// among the calling document's resources and calls the handler, so handlers start with a node that
// exists. Its kind is still unchecked.
template <ItemHandler handler>
Result<Json> on_item(const PageCall& call) {
    auto rid = rid_argument(call.args);
    if (!rid) return std::unexpected(rid.error());
    auto node = call.ui.resources.menu_node(call.page, *rid);
    if (!node) return std::unexpected(node.error());
    return handler(ItemCall{call, *rid, std::move(*node)});
}

// Places the listed items at `position`, or nowhere if any menu holding
// this one would then show too much.
Result<Json> place_items(const ItemCall& call, std::size_t position,
                         const std::vector<std::shared_ptr<MenuNode>>& items) {
    MenuNode& menu = call.item();
    // insert_items judges this menu by itself. The check after it looks at the menus around this
    // one and needs the items already in place.
    if (auto placed = insert_items(menu, position, items, call.call.ui.limits.menu); !placed)
        return std::unexpected(placed.error());
    if (auto fits = call.call.ui.check_menus_holding(call.call.page, menu); !fits) {
        // Undoes the insertion. Three items placed at position 2 fill slots 2, 3 and 4, so the
        // range from 2 up to but not including 5 is erased. Nothing may change the children
        // between the insertion and this point.
        const auto first = menu.children.begin() + static_cast<std::ptrdiff_t>(position);
        menu.children.erase(first, first + static_cast<std::ptrdiff_t>(items.size()));
        return std::unexpected(fits.error());
    }
    return Json(nullptr);
}

// The items of append, prepend and insert: {items: [rids] or rid}.
Result<std::vector<std::shared_ptr<MenuNode>>> items_to_place(const ItemCall& call) {
    // The target is checked before the list is read, so a call on a plain item fails with that
    // reason whatever items it names.
    if (auto menu = call.require_menu(); !menu) return std::unexpected(menu.error());
    auto list = call.call.args.value("items");
    if (!list) return std::unexpected(list.error());
    return menu_items_named(call.call, **list, "items");
}

// {rid, items} → null
Result<Json> append_items(const ItemCall& call) {
    auto items = items_to_place(call);
    if (!items) return std::unexpected(items.error());
    // The current number of children is the position after the last one: with 3 children, the new
    // items start at index 3.
    return place_items(call, call.item().children.size(), *items);
}

// {rid, items} → null
Result<Json> prepend_items(const ItemCall& call) {
    auto items = items_to_place(call);
    if (!items) return std::unexpected(items.error());
    // The list keeps its order: prepending [a, b] to [c] gives [a, b, c].
    return place_items(call, 0, *items);
}

// {rid, items, position} → null
Result<Json> insert_items_at(const ItemCall& call) {
    auto items = items_to_place(call);
    if (!items) return std::unexpected(items.error());
    const auto max_position = static_cast<std::int64_t>(call.call.ui.limits.menu.max_children);
    // A negative position is refused here, which makes the cast to an unsigned size below
    // lossless.
    auto at = call.call.args.integer("position", 0, max_position);
    if (!at) return std::unexpected(at.error());
    return place_items(call, static_cast<std::size_t>(*at), *items);
}

// {rid, item} → null
Result<Json> remove_listed_item(const ItemCall& call) {
    auto item_rid = rid_argument(call.call.args, "item");
    if (!item_rid) return std::unexpected(item_rid.error());
    // The item is looked up as a resource first, so an id the page does not own fails differently
    // from an item that merely sits in another menu.
    auto removed = call.call.ui.resources.menu_node(call.call.page, *item_rid);
    if (!removed) return std::unexpected(removed.error());
    // A target that holds no items gets the same message as a menu lacking the item. The removed
    // item is not closed: its resource stays filed, and the page can place it again.
    if (!call.item().holds_items() || !remove_item(call.item(), removed->get()))
        return fail("item " + std::to_string(*item_rid) + " is not in menu " + std::to_string(call.rid));
    return Json(nullptr);
}

// {rid, position} → {rid, kind, id} or null
Result<Json> remove_item_at_position(const ItemCall& call) {
    // The bound is the largest 32-bit integer and not the menu's limit, so a position past the end
    // is no argument error; it is left to remove_item_at.
    auto at = call.call.args.integer("position", 0, std::numeric_limits<std::int32_t>::max());
    if (!at) return std::unexpected(at.error());
    if (auto menu = call.require_menu(); !menu) return std::unexpected(menu.error());
    auto removed = remove_item_at(call.item(), static_cast<std::size_t>(*at));
    // When nothing was removed the page gets null, not an error.
    return removed ? node_summary(*removed) : Json(nullptr);
}

// {rid} → [{rid, kind, id}]
Result<Json> list_items(const ItemCall& call) {
    if (auto menu = call.require_menu(); !menu) return std::unexpected(menu.error());
    Json list = Json::array();
    // Lists direct children; a submenu appears as one entry and its own items are not opened up.
    for (const auto& child : call.item().children) list.push_back(node_summary(*child));
    return list;
}

// {rid, id} → {rid, kind, id} or null
Result<Json> find_item_by_id(const ItemCall& call) {
    auto id = bounded(call.call.args.text("id"), "id", call.call.ui.limits.menu.max_id_bytes);
    if (!id) return std::unexpected(id.error());
    auto found = find_item(call.item(), *id);
    // An id that is not found answers null. There is no require_menu here, so a call on a plain
    // item is not refused for its kind.
    return found ? node_summary(*found) : Json(nullptr);
}

// {rid, at?: {x, y}} → null
Result<Json> popup(const ItemCall& call) {
    auto at_value = call.call.args.optional_object("at");
    if (!at_value) return std::unexpected(at_value.error());
    // Stays empty when the page sends no point, and popup_menu then gets no position.
    std::optional<PageUiEffects::Point> at;
    if (*at_value) {
        // The point is read with the same argument reader as the call itself, so both coordinates
        // are required once "at" is given. The range keeps the casts to int lossless.
        const PageArguments point(**at_value);
        auto x = point.integer("x", -100000, 100000);
        if (!x) return std::unexpected(x.error());
        auto y = point.integer("y", -100000, 100000);
        if (!y) return std::unexpected(y.error());
        at = PageUiEffects::Point{static_cast<int>(*x), static_cast<int>(*y)};
    }
    if (auto menu = call.require_menu(); !menu) return std::unexpected(menu.error());
    // The shared pointer is passed, not a reference, so the receiver can keep the menu alive while
    // it is shown.
    if (auto shown = call.call.ui.effects.popup_menu(call.call.page, call.node, at); !shown)
        return std::unexpected(shown.error());
    return Json(nullptr);
}

// {rid} → text
Result<Json> item_text(const ItemCall& call) { return Json(call.item().text); }

// {rid, text} → null
Result<Json> set_item_text(const ItemCall& call) {
    auto text = bounded(call.call.args.text("text"), "text", call.call.ui.limits.menu.max_text_bytes);
    if (!text) return std::unexpected(text.error());
    // Changes the node in place. Menus and the resource table share this object, so no other copy
    // needs updating.
    call.item().text = std::move(*text);
    return Json(nullptr);
}

// {rid} → enabled
Result<Json> item_enabled(const ItemCall& call) { return Json(call.item().enabled); }

// {rid, enabled} → null
Result<Json> set_item_enabled(const ItemCall& call) {
    auto enabled = call.call.args.flag("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    call.item().enabled = *enabled;
    return Json(nullptr);
}

// Shared by the getter and the setter, so both refuse the same kinds with the same words. The
// setter calls it before reading its argument.
Result<> require_check_item(const ItemCall& call) {
    if (call.item().kind == MenuKind::Check) return {};
    return fail("resource " + std::to_string(call.rid) + " is not a check item");
}

// {rid} → checked
Result<Json> item_checked(const ItemCall& call) {
    if (auto check = require_check_item(call); !check) return std::unexpected(check.error());
    return Json(call.item().checked);
}

// {rid, checked} → null
Result<Json> set_item_checked(const ItemCall& call) {
    if (auto check = require_check_item(call); !check) return std::unexpected(check.error());
    auto checked = call.call.args.flag("checked");
    if (!checked) return std::unexpected(checked.error());
    call.item().checked = *checked;
    return Json(nullptr);
}

// {rid, accelerator|null} → null
Result<Json> set_item_accelerator(const ItemCall& call) {
    auto accelerator = bounded(call.call.args.optional_text("accelerator"), "accelerator",
                               call.call.ui.limits.max_accelerator_bytes);
    if (!accelerator) return std::unexpected(accelerator.error());
    // Menus, submenus and predefined items are refused even when the page sends null to clear.
    if (call.item().holds_items() || call.item().kind == MenuKind::Predefined)
        return fail("resource " + std::to_string(call.rid) + " has no accelerator");
    // An absent text is stored as it is, which clears an earlier accelerator.
    call.item().accelerator = std::move(*accelerator);
    return Json(nullptr);
}

// {rid, icon: rid|null} → null
Result<Json> set_item_icon(const ItemCall& call) {
    if (call.item().kind != MenuKind::Icon && call.item().kind != MenuKind::Submenu)
        return fail("resource " + std::to_string(call.rid) + " is not an icon item or a submenu");
    // Null or no icon yields a null picture, and the assignment below then removes the current
    // one. Otherwise the node shares the image and keeps it alive after the page closes the image
    // itself.
    auto icon = optional_image(call.call, call.call.args, "icon");
    if (!icon) return std::unexpected(icon.error());
    call.item().icon = std::move(*icon);
    return Json(nullptr);
}

}  // namespace

const PageCallTable& menu_calls() {
    // Entries wrapped in on_item need a rid and work on an existing node; the others take the
    // whole call. A handler with an ItemCall parameter does not fit the table without the wrapper.
    static const PageCallTable calls{
        {"new", new_menu_node},
        {"create_default", new_default_menu},
        {"set_as_app_menu", unavailable},
        {"set_as_window_menu", unavailable},
        {"set_as_help_menu_for_nsapp", unavailable},
        {"set_as_windows_menu_for_nsapp", unavailable},
        {"append", on_item<append_items>},
        {"prepend", on_item<prepend_items>},
        {"insert", on_item<insert_items_at>},
        {"remove", on_item<remove_listed_item>},
        {"remove_at", on_item<remove_item_at_position>},
        {"items", on_item<list_items>},
        {"get", on_item<find_item_by_id>},
        {"popup", on_item<popup>},
        {"text", on_item<item_text>},
        {"set_text", on_item<set_item_text>},
        {"is_enabled", on_item<item_enabled>},
        {"set_enabled", on_item<set_item_enabled>},
        {"is_checked", on_item<item_checked>},
        {"set_checked", on_item<set_item_checked>},
        {"set_accelerator", on_item<set_item_accelerator>},
        {"set_icon", on_item<set_item_icon>},
    };
    return calls;
}

}  // namespace shell
