/*
 * Hands out resource ids from one process-wide atomic counter that starts at 1, and builds and
 * recognises the fallback names made from those ids.
 */
#include "core/resource_ids.hpp"

#include <atomic>

namespace shell {
namespace {

constexpr std::string_view default_name_prefix = "rid:";

}  // namespace

ResourceId next_resource_id() {
    static std::atomic<ResourceId> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::string default_resource_name(ResourceId rid) {
    return std::string(default_name_prefix) + std::to_string(rid);
}

bool is_default_resource_name(std::string_view name) { return name.starts_with(default_name_prefix); }

}  // namespace shell
