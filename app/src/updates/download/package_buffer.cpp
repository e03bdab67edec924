/*
 * Appends pieces to one contiguous region, growing it geometrically and tracking how much of it is
 * filled. The filled size never exceeds the region's capacity.
 */
#include "updates/download/package_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace quorvane::updates {

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : region_(std::move(other.region_)), size_(std::exchange(other.size_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
    if (this != &other) {
        region_ = std::move(other.region_);
        // Zeroed along with the moved region, or the source would report bytes at a null pointer.
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PackageBuffer::append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::size_t capacity = region_.capacity();
    // Written as a subtraction so that it cannot overflow. With capacity 65536, size 60000 and a
    // piece of 100000, only 5536 bytes are free; 160000 are needed, more than the doubled 131072,
    // so 160000 is requested.
    if (bytes.size() > capacity - size_) {
        if (bytes.size() > SIZE_MAX - size_) throw std::bad_alloc();
        const std::size_t needed = size_ + bytes.size();
        const std::size_t doubled =
            capacity > SIZE_MAX / 2 ? SIZE_MAX : std::max<std::size_t>(capacity * 2, 64 * 1024);
        // Doubling keeps the number of moves logarithmic; when that much
        // cannot be had, exactly what is needed may still fit.
        if (!region_.grow_to(std::max(needed, doubled)) && !region_.grow_to(needed)) throw std::bad_alloc();
    }
    std::memcpy(region_.data() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

bool operator==(const PackageBuffer& buffer, const std::vector<std::uint8_t>& other) {
    return std::ranges::equal(buffer.bytes(), other);
}

}  // namespace quorvane::updates
