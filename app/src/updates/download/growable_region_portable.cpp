// Where mremap is missing (Windows, macOS): a realloc'd block, which the C
// library can often grow or move without copying for large sizes.
#include "updates/download/growable_region.hpp"

#include <cstdlib>

namespace quorvane::updates {

bool GrowableRegion::grow_to(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    auto* moved = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
    if (moved == nullptr) return false;
    data_ = moved;
    capacity_ = capacity;
    return true;
}

void GrowableRegion::release() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
}

}  // namespace quorvane::updates
