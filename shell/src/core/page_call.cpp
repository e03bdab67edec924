#include "core/page_call.hpp"

#include <cstdint>
#include <limits>

namespace shell {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t max_rid = std::numeric_limits<ResourceId>::max();

Error too_long(std::string_view name, std::size_t max_bytes) {
    return Error{"argument \"" + std::string(name) + "\" is longer than " + std::to_string(max_bytes) +
                 " bytes"};
}

}  // namespace

Result<ResourceId> rid_argument(const PageArguments& args, std::string_view name) {
    auto rid = args.integer(name, 1, max_rid);
    if (!rid) return std::unexpected(rid.error());
    return static_cast<ResourceId>(*rid);
}

Result<std::optional<ResourceId>> optional_rid(const PageArguments& args, std::string_view name) {
    auto rid = args.optional_integer(name, 1, max_rid);
    if (!rid) return std::unexpected(rid.error());
    if (!*rid) return std::optional<ResourceId>();
    return std::optional<ResourceId>(static_cast<ResourceId>(**rid));
}

Result<std::string> bounded(Result<std::string> text, std::string_view name, std::size_t max_bytes) {
    if (text && text->size() > max_bytes) return std::unexpected(too_long(name, max_bytes));
    return text;
}

Result<std::optional<std::string>> bounded(Result<std::optional<std::string>> text, std::string_view name,
                                           std::size_t max_bytes) {
    if (text && *text && (*text)->size() > max_bytes) return std::unexpected(too_long(name, max_bytes));
    return text;
}

Result<PageArguments> options_argument(const PageArguments& args) {
    static const Json no_options = Json::object();
    auto options = args.optional_object("options");
    if (!options) return std::unexpected(options.error());
    return PageArguments(*options ? **options : no_options);
}

Result<std::shared_ptr<const Icon>> image_of(const PageCall& call, std::optional<ResourceId> rid) {
    if (!rid) return std::shared_ptr<const Icon>();
    return call.ui.resources.image(call.page, *rid);
}

Result<std::shared_ptr<const Icon>> optional_image(const PageCall& call, const PageArguments& args,
                                                   std::string_view name) {
    auto rid = optional_rid(args, name);
    if (!rid) return std::unexpected(rid.error());
    return image_of(call, *rid);
}

Result<std::shared_ptr<MenuNode>> optional_menu(const PageCall& call, const PageArguments& args,
                                                std::string_view name) {
    auto rid = optional_rid(args, name);
    if (!rid) return std::unexpected(rid.error());
    if (!*rid) return std::shared_ptr<MenuNode>();
    return call.ui.resources.menu(call.page, **rid);
}

Result<std::vector<std::shared_ptr<MenuNode>>> menu_items_named(const PageCall& call, const Json& ids,
                                                                std::string_view name) {
    std::vector<const Json*> listed;
    if (ids.is_array()) {
        const std::size_t max_items = call.ui.limits.menu.max_children;
        if (ids.size() > max_items)
            return fail("a menu holds at most " + std::to_string(max_items) + " items");
        for (const auto& id : ids) listed.push_back(&id);
    } else {
        listed.push_back(&ids);
    }
    std::vector<std::shared_ptr<MenuNode>> items;
    for (const Json* id : listed) {
        const Json holder{{std::string(name), *id}};
        auto rid = rid_argument(PageArguments(holder), name);
        if (!rid) return std::unexpected(rid.error());
        auto item = call.ui.resources.menu_node(call.page, *rid);
        if (!item) return std::unexpected(item.error());
        items.push_back(*item);
    }
    return items;
}

Json node_summary(const MenuNode& node) {
    return {{"rid", node.rid}, {"kind", kind_name(node.kind)}, {"id", node.id}};
}

}  // namespace shell
