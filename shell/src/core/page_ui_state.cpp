/*
 * Keeps the records of page resources and the toolkit in step: closing takes a resource out of the
 * records first, and only if the page had it is its effect undone. It also holds the checks on
 * chosen ids and on menu sizes that need to see all of a page's resources.
 */
#include "core/page_ui_state.hpp"

#include <utility>

namespace shell {

PageUiState::PageUiState(PageUiEffects& effects, std::optional<std::filesystem::path> data_folder,
                         std::set<std::string> reserved_tray_ids, PageUiLimits limits)
    : effects(effects),
      data_folder(std::move(data_folder)),
      reserved_tray_ids(std::move(reserved_tray_ids)),
      limits(limits),
      resources(limits.resources) {}

Result<nlohmann::json> PageUiState::add_image(const PageDocument& page, Icon image) {
    auto shared = std::make_shared<const Icon>(std::move(image));
    auto rid = resources.add(page, shared);
    if (!rid) return std::unexpected(rid.error());
    // The picture was moved into the shared object, so its size is read from there.
    return nlohmann::json{{"rid", *rid}, {"width", shared->width}, {"height", shared->height}};
}

bool PageUiState::close(const PageDocument& page, ResourceId rid) {
    auto closed = resources.close(page, rid);
    if (!closed) return false;
    undo(*closed);
    return true;
}

void PageUiState::undo(const PageResource& resource) {
    // Only tray icons need undoing here; images and menus pass through without effect.
    if (const auto* tray = std::get_if<std::shared_ptr<TrayModel>>(&resource)) effects.remove_tray(**tray);
}

Result<> PageUiState::check_chosen_id(const PageDocument& page, const std::optional<std::string>& id) const {
    if (!id) return {};
    if (is_default_resource_name(*id))
        return fail("the id " + *id + " has the form of the names the shell gives; choose another");
    if (resources.id_in_use(page, *id))
        return fail("the id " + *id + " already names something of this page");
    return {};
}

Result<> PageUiState::check_menus_holding(const PageDocument& page, const MenuNode& changed) const {
    for (const auto& menu : resources.menus(page)) {
        // The changed menu itself is skipped. If A holds B and B holds the changed one, both A and
        // B are measured.
        if (menu.get() == &changed || !reaches(*menu, &changed)) continue;
        if (auto fits = check_menu_limits(*menu, limits.menu); !fits) return fits;
    }
    return {};
}

}  // namespace shell
