/*
 * Carries out what a page asks of images, menus and tray icons. run picks the group handler, which
 * reads and checks the arguments, looks up or records objects in resources_, and answers with JSON
 * or an error. Menu nodes and pictures are shared objects, so a change to a node shows wherever it
 * is used. Tray icons also exist outside the table: effects_ shows them, and the closing methods
 * pass what leaves the table to undo, which has tray icons removed through effects_.
 */
#include "core/page_ui.hpp"

#include <array>
#include <fstream>
#include <limits>
#include <utility>

#include "core/data_folder_path.hpp"

namespace shell {
namespace {

using Json = nlohmann::json;

// Page ids are asked for in 1..max_rid, so the casts to ResourceId below keep the value, and 0,
// the rid of a tray not yet added, is refused.
constexpr std::int64_t max_rid = std::numeric_limits<ResourceId>::max();
// Read when a page sends no options. It lives as long as the program, so a PageArguments made from
// it cannot outlast it.
const Json empty_object = Json::object();

Result<ResourceId> rid_argument(const PageArguments& args, std::string_view name = "rid") {
    auto rid = args.integer(name, 1, max_rid);
    if (!rid) return std::unexpected(rid.error());
    return static_cast<ResourceId>(*rid);
}

// Two levels: the outer Result says whether the argument was acceptable, the inner optional
// whether it was given. Callers take an absent id as "no icon" or "no menu".
Result<std::optional<ResourceId>> optional_rid(const PageArguments& args, std::string_view name) {
    auto rid = args.optional_integer(name, 1, max_rid);
    if (!rid) return std::unexpected(rid.error());
    if (!*rid) return std::optional<ResourceId>();
    return std::optional<ResourceId>(static_cast<ResourceId>(**rid));
}

// Wraps a reader call: an error from it passes through untouched, and only a text that was read is
// measured. The length is in bytes, so the six Cyrillic letters of "Правка" count as 12 in UTF-8;
// a text of exactly max_bytes is accepted.
Result<std::string> bounded(Result<std::string> text, std::string_view name, std::size_t max_bytes) {
    if (text && text->size() > max_bytes)
        return fail("argument \"" + std::string(name) + "\" is longer than " + std::to_string(max_bytes) +
                    " bytes");
    return text;
}

Result<std::optional<std::string>> bounded(Result<std::optional<std::string>> text, std::string_view name,
                                           std::size_t max_bytes) {
    if (text && *text && (*text)->size() > max_bytes)
        return fail("argument \"" + std::string(name) + "\" is longer than " + std::to_string(max_bytes) +
                    " bytes");
    return text;
}

Json node_summary(const MenuNode& node) {
    return {{"rid", node.rid}, {"kind", kind_name(node.kind)}, {"id", node.id}};
}

Json image_summary(ResourceId rid, const Icon& image) {
    return {{"rid", rid}, {"width", image.width}, {"height", image.height}};
}

// A file of the data folder, at most `max_bytes` long.
Result<std::vector<std::uint8_t>> read_small_file(const std::filesystem::path& file, std::size_t max_bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read the image file " + file.filename().string());
    std::vector<std::uint8_t> bytes;
    std::array<char, 64 * 1024> chunk{};
    // The last read usually comes up short and sets eof and fail, which ends the loop, but its
    // gcount bytes still have to be kept. A 100 KiB file takes two rounds: 65,536 bytes, then
    // 36,864.
    while (in) {
        in.read(chunk.data(), chunk.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        // Checked before the append, so the buffer never holds more than max_bytes even if the
        // file is still growing; a file of exactly that size passes.
        if (bytes.size() + got > max_bytes)
            return fail("the image file is larger than " + std::to_string(max_bytes) + " bytes");
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // Reaching the end sets fail as well, so only bad tells a real read error from a normal
    // finish.
    if (in.bad()) return fail("cannot read the image file " + file.filename().string());
    return bytes;
}

}  // namespace

// Gets encoded bytes from the JSON argument or from a file of the data folder, both capped at
// max_encoded_bytes, and leaves the picture format and the dimension limits to decode. Any
// operation other than "from_bytes" is taken as a path request, so callers must filter names
// first, as run_image does.
Result<Icon> load_page_image(std::string_view operation, const PageArguments& args,
                             const std::optional<std::filesystem::path>& data_folder,
                             const ImageLimits& limits, const ImageDecoder& decode) {
    std::vector<std::uint8_t> bytes;
    if (operation == "from_bytes") {
        auto value = args.value("bytes");
        if (!value) return std::unexpected(value.error());
        auto decoded = bytes_from_json(**value, limits.max_encoded_bytes, "bytes");
        if (!decoded) return std::unexpected(decoded.error());
        bytes = std::move(*decoded);
    } else {
        auto path = args.text("path");
        if (!path) return std::unexpected(path.error());
        // An empty folder would make the path relative to the working folder.
        if (!data_folder || data_folder->empty())
            return fail("there is no data folder here, so images cannot be read from a path");
        // The page's text is never opened directly; only the path that file_in_data_folder returns
        // for it is.
        auto file = file_in_data_folder(*data_folder, *path, "image path");
        if (!file) return std::unexpected(file.error());
        auto read = read_small_file(*file, limits.max_encoded_bytes);
        if (!read) return std::unexpected(read.error());
        bytes = std::move(*read);
    }
    return decode(bytes, limits);
}

// limits is not moved from, so both limits_ and resources_ can be filled from it in whatever order
// the members are declared. reserved_tray_ids names icons that pages may neither create nor remove
// by id.
PageUi::PageUi(PageUiEffects& effects, std::optional<std::filesystem::path> data_folder,
               std::set<std::string> reserved_tray_ids, PageUiLimits limits)
    : effects_(effects),
      data_folder_(std::move(data_folder)),
      reserved_tray_ids_(std::move(reserved_tray_ids)),
      limits_(limits),
      resources_(limits.resources) {}

// Nullopt means that no such group or operation exists here, as opposed to an operation that
// failed. The handlers signal the former with an empty error message, so every real failure, those
// from effects_ included, needs a non-empty one or it is reported as an unknown operation.
std::optional<Result<Json>> PageUi::run(std::string_view group, std::string_view operation,
                                        const PageDocument& page, const PageArguments& args) {
    Result<Json> result = fail("");
    if (group == "image") {
        result = run_image(operation, page, args);
    } else if (group == "menu") {
        result = run_menu(operation, page, args);
    } else if (group == "tray") {
        result = run_tray(operation, page, args);
    } else {
        return std::nullopt;
    }
    if (!result && result.error().message.empty()) return std::nullopt;
    return result;
}

// Failures carry a message for the page; an empty one tells run() that the
// group has no such operation.
static Result<Json> unknown_operation() { return fail(""); }

// The table gets its own copy of the shared_ptr, so shared is still valid for the summary after
// add.
Result<Json> PageUi::add_image(const PageDocument& page, Icon image) {
    auto shared = std::make_shared<const Icon>(std::move(image));
    auto rid = resources_.add(page, shared);
    if (!rid) return std::unexpected(rid.error());
    return image_summary(*rid, *shared);
}

Result<Json> PageUi::run_image(std::string_view operation, const PageDocument& page,
                               const PageArguments& args) {
    const auto& limits = limits_.image;
    if (operation == "new") {
        auto width = args.integer("width", 1, limits.max_side);
        if (!width) return std::unexpected(width.error());
        auto height = args.integer("height", 1, limits.max_side);
        if (!height) return std::unexpected(height.error());
        auto rgba_value = args.value("rgba");
        if (!rgba_value) return std::unexpected(rgba_value.error());
        // Upper bound for any allowed picture, 1024 × 1024 × 4 = 4,194,304 by default, which caps
        // the conversion of the array. Whether the count fits this width and height is settled in
        // image_from_rgba.
        const auto max_bytes = static_cast<std::size_t>(limits.max_side * limits.max_side * 4);
        auto rgba = bytes_from_json(**rgba_value, max_bytes, "rgba");
        if (!rgba) return std::unexpected(rgba.error());
        auto image = image_from_rgba(std::move(*rgba), *width, *height, limits);
        if (!image) return std::unexpected(image.error());
        return add_image(page, std::move(*image));
    }
    if (operation == "from_bytes" || operation == "from_path") {
        auto image = load_page_image(operation, args, data_folder_, limits,
                                     [this](std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
                                         return effects_.decode_image(bytes, limits);
                                     });
        if (!image) return std::unexpected(image.error());
        return add_image(page, std::move(*image));
    }
    if (operation == "rgba" || operation == "size") {
        auto rid = rid_argument(args);
        if (!rid) return std::unexpected(rid.error());
        auto image = resources_.image(page, *rid);
        if (!image) return std::unexpected(image.error());
        if (operation == "size") return Json{{"width", (*image)->width}, {"height", (*image)->height}};
        // A byte vector becomes a JSON array of numbers, the same form "new" accepts for rgba.
        return Json((*image)->rgba);
    }
    return unknown_operation();
}

// Builds a node from the options, checking everything before the node enters the table. Until add
// succeeds the node is held only by the local pointer, so any early return drops it and needs no
// clean-up. The kind decides which options are allowed: checked for check items, icon for icon
// items and submenus, items for nodes that hold items.
Result<Json> PageUi::new_menu_node(const PageDocument& page, const PageArguments& args) {
    auto kind_text = args.text("kind");
    if (!kind_text) return std::unexpected(kind_text.error());
    auto kind = parse_menu_kind(*kind_text);
    if (!kind) return std::unexpected(kind.error());
    auto options_value = args.optional_object("options");
    if (!options_value) return std::unexpected(options_value.error());
    const PageArguments options =
        *options_value ? PageArguments(**options_value) : PageArguments(empty_object);

    auto node = std::make_shared<MenuNode>();
    node->kind = *kind;
    auto id = bounded(options.optional_text("id"), "id", limits_.menu.max_id_bytes);
    if (!id) return std::unexpected(id.error());
    if (auto free = check_chosen_id(page, *id); !free) return std::unexpected(free.error());
    auto text = bounded(options.optional_text("text"), "text", limits_.menu.max_text_bytes);
    if (!text) return std::unexpected(text.error());
    auto enabled = options.optional_flag("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    auto checked = options.optional_flag("checked");
    if (!checked) return std::unexpected(checked.error());
    auto accelerator =
        bounded(options.optional_text("accelerator"), "accelerator", limits_.max_accelerator_bytes);
    if (!accelerator) return std::unexpected(accelerator.error());
    auto icon_rid = optional_rid(options, "icon");
    if (!icon_rid) return std::unexpected(icon_rid.error());

    if (*kind == MenuKind::Predefined) {
        auto item = options.text("item");
        if (!item) return std::unexpected(item.error());
        auto predefined = parse_predefined_item(*item);
        if (!predefined) return std::unexpected(predefined.error());
        node->predefined = *predefined;
        // Set before the page's own text, which replaces it when given, even by an empty one.
        node->text = default_text(*predefined);
    }
    if (*text) node->text = std::move(**text);
    node->enabled = enabled->value_or(true);
    // Presence is what counts: "checked": false on another kind is refused too.
    if (*checked) {
        if (*kind != MenuKind::Check) return fail("only a check item has a check mark");
        node->checked = **checked;
    }
    if (*accelerator) node->accelerator = std::move(**accelerator);
    if (*icon_rid) {
        if (*kind != MenuKind::Icon && *kind != MenuKind::Submenu)
            return fail("only an icon item or a submenu has an icon");
        auto image = resources_.image(page, **icon_rid);
        if (!image) return std::unexpected(image.error());
        node->icon = *image;
    }
    if (options.has("items")) {
        if (!node->holds_items()) return fail("only a menu or a submenu holds items");
        auto list = options.value("items");
        if (!list) return std::unexpected(list.error());
        if (!(*list)->is_array())
            return std::unexpected(PageArguments::wrong_kind("items", "an array of item ids"));
        if ((*list)->size() > limits_.menu.max_children)
            return fail("a menu holds at most " + std::to_string(limits_.menu.max_children) + " items");
        std::vector<std::shared_ptr<MenuNode>> items;
        for (const auto& element : **list) {
            // Wraps the bare element in an object so that rid_argument can apply its usual checks:
            // 7 becomes {"item": 7} and is read as the argument "item".
            const Json holder{{"item", element}};
            auto item_rid = rid_argument(PageArguments(holder), "item");
            if (!item_rid) return std::unexpected(item_rid.error());
            auto item = resources_.menu_node(page, *item_rid);
            if (!item) return std::unexpected(item.error());
            items.push_back(*item);
        }
        // The new node is in no other menu yet, so checking it alone is enough here, unlike in the
        // append branch of run_menu, which also looks at the menus around it.
        if (auto placed = insert_items(*node, 0, items, limits_.menu); !placed)
            return std::unexpected(placed.error());
    }
    auto rid = resources_.add(page, node);
    if (!rid) return std::unexpected(rid.error());
    // The default name is derived from the rid and so has to wait for add. The table holds the
    // same node, so the id set here is seen there as well.
    node->id = *id ? std::move(**id) : default_resource_name(*rid);
    return Json{{"rid", *rid}, {"id", node->id}};
}

// Besides "new" and "create_default", which make nodes, the operations in item_operations work on
// the node named by rid and change the shared object in place, so each menu that lists it has the
// change.
Result<Json> PageUi::run_menu(std::string_view operation, const PageDocument& page,
                              const PageArguments& args) {
    if (operation == "new") return new_menu_node(page, args);
    if (operation == "create_default") {
        // An edit menu: the only ready-made items a page may have.
        std::vector<std::shared_ptr<MenuNode>> made;
        // Registers a node and notes it in made, so a later failure can take back the ones before.
        // The text argument is ignored for the Predefined kind, which gets its default text.
        auto make = [&](MenuKind kind, PredefinedItem item,
                        std::string text) -> Result<std::shared_ptr<MenuNode>> {
            auto node = std::make_shared<MenuNode>();
            node->kind = kind;
            node->predefined = item;
            node->text = kind == MenuKind::Predefined ? default_text(item) : std::move(text);
            auto rid = resources_.add(page, node);
            if (!rid) return std::unexpected(rid.error());
            node->id = default_resource_name(*rid);
            made.push_back(node);
            return node;
        };
        // The whole menu takes ten resources: eight items, the submenu and the menu. A page that
        // already holds 503 of 512 gets nine, fails on the tenth, and all nine are closed again,
        // so no half-made menu uses up its limit.
        auto undo_made = [&] {
            for (const auto& node : made) (void)resources_.close(page, node->rid);
        };
        std::vector<std::shared_ptr<MenuNode>> edit_items;
        for (auto item : {PredefinedItem::Undo, PredefinedItem::Redo, PredefinedItem::Separator,
                          PredefinedItem::Cut, PredefinedItem::Copy, PredefinedItem::Paste,
                          PredefinedItem::Separator, PredefinedItem::SelectAll}) {
            auto node = make(MenuKind::Predefined, item, "");
            if (!node) return undo_made(), std::unexpected(node.error());
            edit_items.push_back(*node);
        }
        // Separator only fills the parameter: for a kind other than Predefined, make takes the
        // title from the last argument.
        auto edit = make(MenuKind::Submenu, PredefinedItem::Separator, "Правка");
        if (!edit) return undo_made(), std::unexpected(edit.error());
        (*edit)->children = edit_items;
        auto menu = make(MenuKind::Menu, PredefinedItem::Separator, "");
        if (!menu) return undo_made(), std::unexpected(menu.error());
        (*menu)->children = {*edit};
        return Json{{"rid", (*menu)->rid}, {"id", (*menu)->id}};
    }
    if (operation == "set_as_app_menu" || operation == "set_as_window_menu" ||
        operation == "set_as_help_menu_for_nsapp" || operation == "set_as_windows_menu_for_nsapp") {
        return fail("plugin:menu|" + std::string(operation) + " is not available on this platform");
    }

    static const std::set<std::string_view> item_operations{
        "append",          "prepend", "insert",   "remove",     "remove_at",   "items",      "get",
        "popup",           "text",    "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked",
        "set_accelerator", "set_icon"};
    // Tested before rid is read, so an unknown name is reported as such and not as a missing or
    // bad rid.
    if (!item_operations.contains(operation)) return unknown_operation();
    auto rid = rid_argument(args);
    if (!rid) return std::unexpected(rid.error());
    auto node = resources_.menu_node(page, *rid);
    if (!node) return std::unexpected(node.error());
    MenuNode& item = **node;

    if (operation == "append" || operation == "prepend" || operation == "insert") {
        if (!item.holds_items())
            return fail("resource " + std::to_string(*rid) + " is not a menu or submenu");
        auto list = args.value("items");
        if (!list) return std::unexpected(list.error());
        std::vector<Json> elements;
        if ((*list)->is_array()) {
            if ((*list)->size() > limits_.menu.max_children)
                return fail("a menu holds at most " + std::to_string(limits_.menu.max_children) + " items");
            elements.assign((*list)->begin(), (*list)->end());
        } else {
            // A single id is accepted as well as an array, and treated as a list of one.
            elements.push_back(**list);
        }
        std::vector<std::shared_ptr<MenuNode>> items;
        // All ids are resolved before anything is inserted, so one bad id leaves the menu as it
        // was.
        for (const auto& element : elements) {
            const Json holder{{"items", element}};
            auto item_rid = rid_argument(PageArguments(holder), "items");
            if (!item_rid) return std::unexpected(item_rid.error());
            auto found = resources_.menu_node(page, *item_rid);
            if (!found) return std::unexpected(found.error());
            items.push_back(*found);
        }
        std::size_t position = operation == "append" ? item.children.size() : 0;
        if (operation == "insert") {
            auto at = args.integer("position", 0, static_cast<std::int64_t>(limits_.menu.max_children));
            if (!at) return std::unexpected(at.error());
            position = static_cast<std::size_t>(*at);
        }
        if (auto placed = insert_items(item, position, items, limits_.menu); !placed)
            return std::unexpected(placed.error());
        // The menu may itself be a submenu of others, which now show more.
        if (auto fits = check_menus_holding(page, item); !fits) {
            const auto first = item.children.begin() + static_cast<std::ptrdiff_t>(position);
            item.children.erase(first, first + static_cast<std::ptrdiff_t>(items.size()));
            return std::unexpected(fits.error());
        }
        return Json(nullptr);
    }
    if (operation == "remove") {
        auto item_rid = rid_argument(args, "item");
        if (!item_rid) return std::unexpected(item_rid.error());
        auto removed = resources_.menu_node(page, *item_rid);
        if (!removed) return std::unexpected(removed.error());
        // The item only leaves this menu. Its resource stays open, so its id keeps working and it
        // can be placed again.
        if (!item.holds_items() || !remove_item(item, removed->get()))
            return fail("item " + std::to_string(*item_rid) + " is not in menu " + std::to_string(*rid));
        return Json(nullptr);
    }
    if (operation == "remove_at") {
        auto at = args.integer("position", 0, std::numeric_limits<std::int32_t>::max());
        if (!at) return std::unexpected(at.error());
        if (!item.holds_items())
            return fail("resource " + std::to_string(*rid) + " is not a menu or submenu");
        auto removed = remove_item_at(item, static_cast<std::size_t>(*at));
        // An empty result from remove_item_at is answered with null, not with an error.
        return removed ? node_summary(*removed) : Json(nullptr);
    }
    if (operation == "items") {
        if (!item.holds_items())
            return fail("resource " + std::to_string(*rid) + " is not a menu or submenu");
        Json list = Json::array();
        for (const auto& child : item.children) list.push_back(node_summary(*child));
        return list;
    }
    if (operation == "get") {
        auto id = bounded(args.text("id"), "id", limits_.menu.max_id_bytes);
        if (!id) return std::unexpected(id.error());
        auto found = find_item(item, *id);
        return found ? node_summary(*found) : Json(nullptr);
    }
    if (operation == "popup") {
        auto at_value = args.optional_object("at");
        if (!at_value) return std::unexpected(at_value.error());
        std::optional<PageUiEffects::Point> at;
        if (*at_value) {
            const PageArguments point(**at_value);
            // Both ranges fit an int, so the casts below lose nothing. Without "at" the point
            // stays empty, and effects_ is told of no position.
            auto x = point.integer("x", -100000, 100000);
            if (!x) return std::unexpected(x.error());
            auto y = point.integer("y", -100000, 100000);
            if (!y) return std::unexpected(y.error());
            at = PageUiEffects::Point{static_cast<int>(*x), static_cast<int>(*y)};
        }
        if (!item.holds_items())
            return fail("resource " + std::to_string(*rid) + " is not a menu or submenu");
        if (auto shown = effects_.popup_menu(page, *node, at); !shown) return std::unexpected(shown.error());
        return Json(nullptr);
    }
    if (operation == "text") return Json(item.text);
    if (operation == "set_text") {
        auto text = bounded(args.text("text"), "text", limits_.menu.max_text_bytes);
        if (!text) return std::unexpected(text.error());
        item.text = std::move(*text);
        return Json(nullptr);
    }
    if (operation == "is_enabled") return Json(item.enabled);
    if (operation == "set_enabled") {
        auto enabled = args.flag("enabled");
        if (!enabled) return std::unexpected(enabled.error());
        item.enabled = *enabled;
        return Json(nullptr);
    }
    if (operation == "is_checked" || operation == "set_checked") {
        if (item.kind != MenuKind::Check)
            return fail("resource " + std::to_string(*rid) + " is not a check item");
        if (operation == "is_checked") return Json(item.checked);
        auto checked = args.flag("checked");
        if (!checked) return std::unexpected(checked.error());
        item.checked = *checked;
        return Json(nullptr);
    }
    if (operation == "set_accelerator") {
        auto accelerator =
            bounded(args.optional_text("accelerator"), "accelerator", limits_.max_accelerator_bytes);
        if (!accelerator) return std::unexpected(accelerator.error());
        if (item.holds_items() || item.kind == MenuKind::Predefined)
            return fail("resource " + std::to_string(*rid) + " has no accelerator");
        // An absent accelerator arrives as an empty optional and clears the old one.
        item.accelerator = std::move(*accelerator);
        return Json(nullptr);
    }
    if (operation == "set_icon") {
        if (item.kind != MenuKind::Icon && item.kind != MenuKind::Submenu)
            return fail("resource " + std::to_string(*rid) + " is not an icon item or a submenu");
        auto icon_rid = optional_rid(args, "icon");
        if (!icon_rid) return std::unexpected(icon_rid.error());
        // Stays null when no icon is given, which removes the present one. The item is changed
        // only after the lookup succeeded.
        std::shared_ptr<const Icon> icon;
        if (*icon_rid) {
            auto image = resources_.image(page, **icon_rid);
            if (!image) return std::unexpected(image.error());
            icon = *image;
        }
        item.icon = std::move(icon);
        return Json(nullptr);
    }
    // Each name in item_operations has its branch above; this is reached only if one is added to
    // the set without a branch.
    return unknown_operation();
}

// Fills a model from the options, adds it to the table and then has effects_ show it. The order
// matters: the default id is made from the rid that add gives, and show_tray must get a finished
// model.
Result<Json> PageUi::new_tray(const PageDocument& page, const PageArguments& args) {
    auto options_value = args.optional_object("options");
    if (!options_value) return std::unexpected(options_value.error());
    const PageArguments options =
        *options_value ? PageArguments(**options_value) : PageArguments(empty_object);
    auto tray = std::make_shared<TrayModel>();
    tray->page = page;

    auto id = bounded(options.optional_text("id"), "id", limits_.menu.max_id_bytes);
    if (!id) return std::unexpected(id.error());
    // A chosen id is held against the application's own ids, the tray icons of all pages and, in
    // check_chosen_id, the page's menu items and the form of default names. The reach differs: a
    // tray id must be free on every page, while menu item ids are compared only within their page.
    if (*id) {
        if (reserved_tray_ids_.contains(**id))
            return fail("the tray icon " + **id + " belongs to the application");
        if (resources_.tray_id_taken(**id))
            return fail("a tray icon with the id " + **id + " already exists");
    }
    if (auto free = check_chosen_id(page, *id); !free) return std::unexpected(free.error());
    auto icon_rid = optional_rid(options, "icon");
    if (!icon_rid) return std::unexpected(icon_rid.error());
    if (*icon_rid) {
        auto image = resources_.image(page, **icon_rid);
        if (!image) return std::unexpected(image.error());
        tray->icon = *image;
    }
    auto menu_rid = optional_rid(options, "menu");
    if (!menu_rid) return std::unexpected(menu_rid.error());
    if (*menu_rid) {
        auto menu = resources_.menu(page, **menu_rid);
        if (!menu) return std::unexpected(menu.error());
        // The tray shares the menu node, so items appended later belong to the tray's menu too.
        tray->menu = *menu;
    }
    auto tooltip = bounded(options.optional_text("tooltip"), "tooltip", limits_.max_tooltip_bytes);
    if (!tooltip) return std::unexpected(tooltip.error());
    tray->tooltip = std::move(*tooltip);
    auto title = bounded(options.optional_text("title"), "title", limits_.max_tooltip_bytes);
    if (!title) return std::unexpected(title.error());
    tray->title = std::move(*title);
    auto on_left = options.optional_flag("showMenuOnLeftClick");
    if (!on_left) return std::unexpected(on_left.error());
    tray->menu_on_left_click = on_left->value_or(true);
    auto as_template = options.optional_flag("iconAsTemplate");
    if (!as_template) return std::unexpected(as_template.error());
    tray->icon_as_template = as_template->value_or(false);
    auto temp_dir = bounded(options.optional_text("tempDirPath"), "tempDirPath", 4096);
    if (!temp_dir) return std::unexpected(temp_dir.error());
    tray->temp_dir_path = std::move(*temp_dir);

    auto rid = resources_.add(page, tray);
    if (!rid) return std::unexpected(rid.error());
    tray->id = *id ? std::move(**id) : default_resource_name(*rid);
    // If the icon cannot be shown, the model is taken out through resources_ and not through
    // PageUi::close, which would ask effects_ to remove an icon that was never shown.
    if (auto shown = effects_.show_tray(*tray); !shown) {
        (void)resources_.close(page, *rid);
        return std::unexpected(shown.error());
    }
    return Json{{"rid", *rid}, {"id", tray->id}};
}

Result<Json> PageUi::run_tray(std::string_view operation, const PageDocument& page,
                              const PageArguments& args) {
    if (operation == "new") return new_tray(page, args);
    if (operation == "get_by_id" || operation == "remove_by_id") {
        auto id = bounded(args.text("id"), "id", limits_.menu.max_id_bytes);
        if (!id) return std::unexpected(id.error());
        auto tray = resources_.tray_by_id(page, *id);
        if (operation == "get_by_id") return tray ? Json(tray->rid) : Json(nullptr);
        // Comes before the not-found answer, since new_tray refuses the application's ids and one
        // of them would otherwise be reported as missing.
        if (reserved_tray_ids_.contains(*id))
            return fail("the tray icon " + *id + " belongs to the application");
        if (!tray) return fail("no tray icon with the id " + *id);
        // PageUi::close, not resources_.close: the visible icon has to go too.
        close(page, tray->rid);
        return Json(nullptr);
    }

    static const std::set<std::string_view> icon_operations{
        "set_icon",  "set_icon_as_template", "set_icon_with_as_template",   "set_menu",         "set_tooltip",
        "set_title", "set_visible",          "set_show_menu_on_left_click", "set_temp_dir_path"};
    if (!icon_operations.contains(operation)) return unknown_operation();
    auto rid = rid_argument(args);
    if (!rid) return std::unexpected(rid.error());
    auto found = resources_.tray(page, *rid);
    if (!found) return std::unexpected(found.error());
    TrayModel& tray = **found;
    // Edits go into a copy, and the stored model is replaced only after the argument checks and
    // show_tray succeeded. A failure on the way leaves the model as it was. The copy shares icon
    // and menu, so no pixels are duplicated.
    TrayModel changed = tray;

    // set_icon_with_as_template passes through this block and the next one; set_icon matches
    // nothing in the chain below and goes straight to show_tray.
    if (operation == "set_icon" || operation == "set_icon_with_as_template") {
        auto icon_rid = optional_rid(args, "icon");
        if (!icon_rid) return std::unexpected(icon_rid.error());
        changed.icon = nullptr;
        if (*icon_rid) {
            auto image = resources_.image(page, **icon_rid);
            if (!image) return std::unexpected(image.error());
            changed.icon = *image;
        }
    }
    if (operation == "set_icon_as_template" || operation == "set_icon_with_as_template") {
        // Template icons are a macOS notion; elsewhere the flag is kept and
        // the picture shows as it is.
        auto as_template = args.flag("asTemplate");
        if (!as_template) return std::unexpected(as_template.error());
        changed.icon_as_template = *as_template;
    } else if (operation == "set_menu") {
        auto menu_rid = optional_rid(args, "menu");
        if (!menu_rid) return std::unexpected(menu_rid.error());
        changed.menu = nullptr;
        if (*menu_rid) {
            auto menu = resources_.menu(page, **menu_rid);
            if (!menu) return std::unexpected(menu.error());
            changed.menu = *menu;
        }
    } else if (operation == "set_tooltip" || operation == "set_title") {
        const char* name = operation == "set_tooltip" ? "tooltip" : "title";
        auto text = bounded(args.optional_text(name), name, limits_.max_tooltip_bytes);
        if (!text) return std::unexpected(text.error());
        (operation == "set_tooltip" ? changed.tooltip : changed.title) = std::move(*text);
    } else if (operation == "set_visible") {
        auto visible = args.flag("visible");
        if (!visible) return std::unexpected(visible.error());
        changed.visible = *visible;
    } else if (operation == "set_show_menu_on_left_click") {
        auto on_left = args.flag("onLeft");
        if (!on_left) return std::unexpected(on_left.error());
        changed.menu_on_left_click = *on_left;
    } else if (operation == "set_temp_dir_path") {
        // Only needed where the tray reads icons from files; Qt hands the
        // picture over directly, so the folder is kept and not used.
        auto path = bounded(args.optional_text("path"), "path", 4096);
        if (!path) return std::unexpected(path.error());
        changed.temp_dir_path = std::move(*path);
    }
    // show_tray sees a local that ends with this call, so it must not keep its address.
    if (auto shown = effects_.show_tray(changed); !shown) return std::unexpected(shown.error());
    tray = std::move(changed);
    return Json(nullptr);
}

// An id left out is fine, as a default name follows. Names of the default form are refused so that
// a chosen id cannot clash with one the shell gives later.
Result<> PageUi::check_chosen_id(const PageDocument& page, const std::optional<std::string>& id) const {
    if (!id) return {};
    if (is_default_resource_name(*id))
        return fail("the id " + *id + " has the form of the names the shell gives; choose another");
    if (resources_.id_in_use(page, *id))
        return fail("the id " + *id + " already names something of this page");
    return {};
}

// Called after an insertion into changed. If a submenu sits in a menu and grows, the outer menu
// has grown as well, so the page's menus from which changed can be reached are measured again.
// changed itself is skipped because insert_items was given the same limits for it.
Result<> PageUi::check_menus_holding(const PageDocument& page, const MenuNode& changed) const {
    for (const auto& menu : resources_.menus(page)) {
        if (menu.get() == &changed || !reaches(*menu, &changed)) continue;
        if (auto fits = check_menu_limits(*menu, limits_.menu); !fits) return fits;
    }
    return {};
}

// Only tray icons have an effect outside the table; images and menu nodes are freed when their
// last shared_ptr goes.
void PageUi::undo(const PageResource& resource) {
    if (const auto* tray = std::get_if<std::shared_ptr<TrayModel>>(&resource)) effects_.remove_tray(**tray);
}

bool PageUi::close(const PageDocument& page, ResourceId rid) {
    auto closed = resources_.close(page, rid);
    if (!closed) return false;
    undo(*closed);
    return true;
}

// The resources are out of the table before the first remove_tray call. The returned vector lives
// through the loop and holds the models until then.
void PageUi::document_replaced(const std::string& window, const std::string& new_token) {
    for (const auto& resource : resources_.close_others(window, new_token)) undo(resource);
}

void PageUi::document_gone(const PageDocument& page) {
    for (const auto& resource : resources_.close_all(page)) undo(resource);
}

void PageUi::close_everything() {
    for (const auto& resource : resources_.close_everything()) undo(resource);
}

}  // namespace shell
