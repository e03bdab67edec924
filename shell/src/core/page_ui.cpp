/*
 * Routes page operations to the image, menu and tray tables in two lookups, group first and then
 * operation, and passes the shared state to the function found. Closing and replacing documents
 * bypass the tables: resources are first taken out of the records, then their effects in the
 * toolkit are undone.
 */
#include "core/page_ui.hpp"

#include <map>
#include <utility>

#include "core/page_call.hpp"

namespace shell {

PageUi::PageUi(PageUiEffects& effects, std::optional<std::filesystem::path> data_folder,
               std::set<std::string> reserved_tray_ids, PageUiLimits limits)
    : state_(effects, std::move(data_folder), std::move(reserved_tray_ids), limits) {}

namespace {

const std::map<std::string_view, const PageCallTable& (*)()>& page_ui_groups() {
    // Holds functions rather than tables, so the tray table is built only when its group is first
    // used.
    static const std::map<std::string_view, const PageCallTable& (*)()> groups{
        {"image", image_calls},
        {"menu", menu_calls},
        {"tray", tray_calls},
    };
    return groups;
}

}  // namespace

bool PageUi::has_group(std::string_view group) { return page_ui_groups().contains(group); }

std::optional<Result<nlohmann::json>> PageUi::run(std::string_view group, std::string_view operation,
                                                  const PageDocument& page, const PageArguments& args) {
    const auto& groups = page_ui_groups();
    const auto found_group = groups.find(group);
    if (found_group == groups.end()) return std::nullopt;
    const PageCallTable& calls = found_group->second();
    const auto found = calls.find(operation);
    // An empty optional means there is no such operation; an operation that ran and failed returns
    // an error inside the optional.
    if (found == calls.end()) return std::nullopt;
    return found->second(PageCall{state_, page, operation, args});
}

Result<nlohmann::json> PageUi::add_image(const PageDocument& page, Icon image) {
    return state_.add_image(page, std::move(image));
}

bool PageUi::close(const PageDocument& page, ResourceId rid) { return state_.close(page, rid); }

void PageUi::document_replaced(const std::string& window, const std::string& new_token) {
    // An empty token matches a closed window: no document is kept.
    for (const auto& resource : state_.resources.close_others(window, new_token)) state_.undo(resource);
}

void PageUi::close_everything() {
    for (const auto& resource : state_.resources.close_everything()) state_.undo(resource);
}

}  // namespace shell
