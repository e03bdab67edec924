// The tray group of page operations: tray icons a page shows beside the
// application's own, which stays out of its reach.
#include <utility>

#include "core/page_call.hpp"

namespace shell {
namespace {

using Json = nlohmann::json;

// Paths name no more than a file system takes.
constexpr std::size_t max_path_bytes = 4096;

// An absent id skips the first two checks and passes the last, so a page may leave its tray icon
// unnamed. A chosen id has to clear all three before anything is recorded.
Result<> check_tray_id_free(const PageCall& call, const std::optional<std::string>& id) {
    if (id) {
        if (call.ui.reserved_tray_ids.contains(*id))
            return fail("the tray icon " + *id + " belongs to the application");
        // This lookup takes no page, so tray ids are unique across documents: if one page has
        // "status", a second page asking for "status" is refused too. The check after it looks
        // only within the calling page.
        if (call.ui.resources.tray_id_taken(*id))
            return fail("a tray icon with the id " + *id + " already exists");
    }
    // Also keeps a tray icon from sharing its id with a menu or menu item of the same page, and
    // refuses names of the form "rid:17".
    return call.ui.check_chosen_id(call.page, id);
}

// The options of tray|new past the id: what the icon shows and how.
Result<> read_tray_options(const PageCall& call, const PageArguments& options, TrayModel& tray) {
    // One limit serves both the tooltip and the title.
    const std::size_t max_text_bytes = call.ui.limits.max_tooltip_bytes;
    auto icon = optional_image(call, options, "icon");
    if (!icon) return std::unexpected(icon.error());
    tray.icon = *icon;
    auto menu = optional_menu(call, options, "menu");
    if (!menu) return std::unexpected(menu.error());
    tray.menu = *menu;
    auto tooltip = bounded(options.optional_text("tooltip"), "tooltip", max_text_bytes);
    if (!tooltip) return std::unexpected(tooltip.error());
    tray.tooltip = std::move(*tooltip);
    auto title = bounded(options.optional_text("title"), "title", max_text_bytes);
    if (!title) return std::unexpected(title.error());
    tray.title = std::move(*title);
    auto on_left = options.optional_flag("showMenuOnLeftClick");
    if (!on_left) return std::unexpected(on_left.error());
    // An absent flag becomes true, while an explicit false stays false; iconAsTemplate below falls
    // back to false instead.
    tray.menu_on_left_click = on_left->value_or(true);
    auto as_template = options.optional_flag("iconAsTemplate");
    if (!as_template) return std::unexpected(as_template.error());
    tray.icon_as_template = as_template->value_or(false);
    auto temp_dir = bounded(options.optional_text("tempDirPath"), "tempDirPath", max_path_bytes);
    if (!temp_dir) return std::unexpected(temp_dir.error());
    tray.temp_dir_path = std::move(*temp_dir);
    // A failure above leaves the model partly filled. That does no harm, since new_tray has
    // neither recorded nor shown it yet and simply drops it.
    return {};
}

// {options?: {id, icon, menu, tooltip, title, showMenuOnLeftClick,
//             iconAsTemplate, tempDirPath}} → {rid, id}
Result<Json> new_tray(const PageCall& call) {
    auto options = options_argument(call.args);
    if (!options) return std::unexpected(options.error());
    auto tray = std::make_shared<TrayModel>();
    // Set before the model is recorded or shown, because events of the icon are sent to this
    // document.
    tray->page = call.page;
    auto id = bounded(options->optional_text("id"), "id", call.ui.limits.menu.max_id_bytes);
    if (!id) return std::unexpected(id.error());
    if (auto free = check_tray_id_free(call, *id); !free) return std::unexpected(free.error());
    if (auto read = read_tray_options(call, *options, *tray); !read) return std::unexpected(read.error());

    // Recording comes before showing for two reasons: a page over its limits is refused before the
    // toolkit is asked for anything, and the default name below needs the resource id.
    auto rid = call.ui.resources.add(call.page, tray);
    if (!rid) return std::unexpected(rid.error());
    // The stored model is the same object as this one, so naming it here also names the recorded
    // tray icon. With rid 17 and no chosen id the name is "rid:17".
    tray->id = *id ? std::move(**id) : default_resource_name(*rid);
    // On failure the record is dropped through the resources directly. Closing through the page
    // state would also ask the toolkit to remove an icon it has not shown.
    if (auto shown = call.ui.effects.show_tray(*tray); !shown) {
        (void)call.ui.resources.close(call.page, *rid);
        return std::unexpected(shown.error());
    }
    return Json{{"rid", *rid}, {"id", tray->id}};
}

Result<std::string> tray_id_argument(const PageCall& call) {
    // The same bound as in new_tray, so an id accepted there can also be looked up here.
    return bounded(call.args.text("id"), "id", call.ui.limits.menu.max_id_bytes);
}

// {id} → rid or null
Result<Json> find_tray_by_id(const PageCall& call) {
    auto id = tray_id_argument(call);
    if (!id) return std::unexpected(id.error());
    auto tray = call.ui.resources.tray_by_id(call.page, *id);
    // An id that names no tray icon of this page gives null, not an error, even when another page
    // has an icon with that id.
    return tray ? Json(tray->rid) : Json(nullptr);
}

// {id} → null
Result<Json> remove_tray_by_id(const PageCall& call) {
    auto id = tray_id_argument(call);
    if (!id) return std::unexpected(id.error());
    auto tray = call.ui.resources.tray_by_id(call.page, *id);
    // Tested before the missing-icon case, since an application id is not found among the page's
    // icons and would otherwise be reported as nonexistent.
    if (call.ui.reserved_tray_ids.contains(*id))
        return fail("the tray icon " + *id + " belongs to the application");
    if (!tray) return fail("no tray icon with the id " + *id);
    // Goes through the page state so that the icon leaves the toolkit as well as the records. The
    // result can be ignored because the lookup above just found this icon in the same page.
    call.ui.close(call.page, tray->rid);
    return Json(nullptr);
}

// A change to one of the page's tray icons, made on a copy: the icon
// changes only once the toolkit shows the copy.
using TrayChange = Result<> (*)(const PageCall& call, TrayModel& changed);

// {rid, ...} → null
template <TrayChange change>
Result<Json> change_tray(const PageCall& call) {
    // The change is a template parameter, so each instance has the plain signature that the call
    // table stores, and the lookup, copy and showing are written once.
    auto rid = rid_argument(call.args);
    if (!rid) return std::unexpected(rid.error());
    auto tray = call.ui.resources.tray(call.page, *rid);
    if (!tray) return std::unexpected(tray.error());
    // The copy is shallow: icon and menu still point to the objects the stored model uses. A
    // change may replace those pointers but must not edit what they point to, or a failed call
    // would leave its mark.
    TrayModel changed = **tray;
    if (auto made = change(call, changed); !made) return std::unexpected(made.error());
    // Returning here leaves the stored model as it was: if the tooltip is "a" and showing "b"
    // fails, the record still says "a". On success the copy is assigned into the existing object,
    // so every holder of the pointer sees the new state.
    if (auto shown = call.ui.effects.show_tray(changed); !shown) return std::unexpected(shown.error());
    **tray = std::move(changed);
    return Json(nullptr);
}

// {icon: rid|null}
Result<> set_icon(const PageCall& call, TrayModel& tray) {
    auto icon = optional_image(call, call.args, "icon");
    if (!icon) return std::unexpected(icon.error());
    tray.icon = std::move(*icon);
    return {};
}

// {asTemplate}. Template icons are a macOS notion; elsewhere the flag is
// kept and the picture shows as it is.
Result<> set_icon_as_template(const PageCall& call, TrayModel& tray) {
    auto as_template = call.args.flag("asTemplate");
    if (!as_template) return std::unexpected(as_template.error());
    tray.icon_as_template = *as_template;
    return {};
}

// {icon: rid|null, asTemplate}
Result<> set_icon_with_as_template(const PageCall& call, TrayModel& tray) {
    // Both changes go into one copy and are shown once, so the new icon never appears with the old
    // flag. If the flag cannot be read, the new icon is discarded with the copy.
    if (auto icon = set_icon(call, tray); !icon) return icon;
    return set_icon_as_template(call, tray);
}

// {menu: rid|null}
Result<> set_menu(const PageCall& call, TrayModel& tray) {
    auto menu = optional_menu(call, call.args, "menu");
    if (!menu) return std::unexpected(menu.error());
    tray.menu = std::move(*menu);
    return {};
}

// The name serves both as the argument key and as the label given to the bound check. The limit
// matches the one applied at creation, so a later change cannot exceed it.
Result<std::optional<std::string>> tray_text(const PageCall& call, std::string_view name) {
    return bounded(call.args.optional_text(name), name, call.ui.limits.max_tooltip_bytes);
}

// {tooltip: text|null}
Result<> set_tooltip(const PageCall& call, TrayModel& tray) {
    auto tooltip = tray_text(call, "tooltip");
    if (!tooltip) return std::unexpected(tooltip.error());
    tray.tooltip = std::move(*tooltip);
    return {};
}

// {title: text|null}
Result<> set_title(const PageCall& call, TrayModel& tray) {
    auto title = tray_text(call, "title");
    if (!title) return std::unexpected(title.error());
    tray.title = std::move(*title);
    return {};
}

// {visible}
Result<> set_visible(const PageCall& call, TrayModel& tray) {
    auto visible = call.args.flag("visible");
    if (!visible) return std::unexpected(visible.error());
    // A hidden icon stays recorded under its id, and the toolkit is still called with the model,
    // which carries the flag.
    tray.visible = *visible;
    return {};
}

// {onLeft}
Result<> set_show_menu_on_left_click(const PageCall& call, TrayModel& tray) {
    // The key differs from the one at creation, where the same setting is called
    // showMenuOnLeftClick.
    auto on_left = call.args.flag("onLeft");
    if (!on_left) return std::unexpected(on_left.error());
    tray.menu_on_left_click = *on_left;
    return {};
}

// {path: text|null}. Only needed where the tray reads icons from files; Qt
// hands the picture over directly, so the folder is kept and not used.
Result<> set_temp_dir_path(const PageCall& call, TrayModel& tray) {
    auto path = bounded(call.args.optional_text("path"), "path", max_path_bytes);
    if (!path) return std::unexpected(path.error());
    tray.temp_dir_path = std::move(*path);
    return {};
}

}  // namespace

const PageCallTable& tray_calls() {
    // Built on the first call and kept until exit, so the returned reference stays valid. The keys
    // are the operation names that pages send.
    static const PageCallTable calls{
        {"new", new_tray},
        {"get_by_id", find_tray_by_id},
        {"remove_by_id", remove_tray_by_id},
        {"set_icon", change_tray<set_icon>},
        {"set_icon_as_template", change_tray<set_icon_as_template>},
        {"set_icon_with_as_template", change_tray<set_icon_with_as_template>},
        {"set_menu", change_tray<set_menu>},
        {"set_tooltip", change_tray<set_tooltip>},
        {"set_title", change_tray<set_title>},
        {"set_visible", change_tray<set_visible>},
        {"set_show_menu_on_left_click", change_tray<set_show_menu_on_left_click>},
        {"set_temp_dir_path", change_tray<set_temp_dir_path>},
    };
    return calls;
}

}  // namespace shell
