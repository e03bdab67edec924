/*
 * The ownership half of the region, shared by the platforms: moving hands over the block and
 * leaves the source empty, so one block is released once.
 */
#include "updates/download/growable_region.hpp"

#include <utility>

namespace quorvane::updates {

GrowableRegion::~GrowableRegion() { release(); }

GrowableRegion::GrowableRegion(GrowableRegion&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

GrowableRegion& GrowableRegion::operator=(GrowableRegion&& other) noexcept {
    if (this != &other) {
        // The old block must go first, since the next line overwrites the only pointer to it.
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

}  // namespace quorvane::updates
