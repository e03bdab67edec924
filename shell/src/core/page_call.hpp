#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <shell/error.hpp>
#include <shell/page_arguments.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_ui_state.hpp"

namespace shell {

// One image, menu or tray operation as a page called it.
struct PageCall {
    PageUiState& ui;
    const PageDocument& page;  // the calling document: it works only on what it made
    std::string_view operation;
    const PageArguments& args;
};

using PageCallHandler = Result<nlohmann::json> (*)(const PageCall& call);
// A group's operations by name; a name that is not here is not an operation
// of the group.
using PageCallTable = std::map<std::string_view, PageCallHandler>;

const PageCallTable& image_calls();
const PageCallTable& menu_calls();
const PageCallTable& tray_calls();

// Argument readers the groups share. Each refuses what a page may not send
// with a message for the page.

Result<ResourceId> rid_argument(const PageArguments& args, std::string_view name = "rid");
Result<std::optional<ResourceId>> optional_rid(const PageArguments& args, std::string_view name);
// Text of at most `max_bytes`.
Result<std::string> bounded(Result<std::string> text, std::string_view name, std::size_t max_bytes);
Result<std::optional<std::string>> bounded(Result<std::optional<std::string>> text, std::string_view name,
                                           std::size_t max_bytes);
// The "options" object of a call; without one, no options at all.
Result<PageArguments> options_argument(const PageArguments& args);

// The calling page's image with this id; null for no id.
Result<std::shared_ptr<const Icon>> image_of(const PageCall& call, std::optional<ResourceId> rid);
// The image named by an optional argument; null when it is absent or null.
Result<std::shared_ptr<const Icon>> optional_image(const PageCall& call, const PageArguments& args,
                                                   std::string_view name);
// The menu or submenu named by an optional argument; null when it is
// absent or null.
Result<std::shared_ptr<MenuNode>> optional_menu(const PageCall& call, const PageArguments& args,
                                                std::string_view name);
// The calling page's menu items named by a list of ids (or by one id), at
// most as many as a menu holds. `name` names the list in errors.
Result<std::vector<std::shared_ptr<MenuNode>>> menu_items_named(const PageCall& call,
                                                                const nlohmann::json& ids,
                                                                std::string_view name);

// {rid, kind, id}: how a menu item is described to the page.
nlohmann::json node_summary(const MenuNode& node);

}  // namespace shell
