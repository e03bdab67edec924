#include "core/resource_ids.hpp"

#include <atomic>

namespace shell {

ResourceId next_resource_id() {
    static std::atomic<ResourceId> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace shell
