#pragma once

// A block of memory that grows in place where the system allows it. On
// Linux it is an anonymous mapping that mremap grows without copying, with
// transparent huge pages asked for, so a package of hundreds of MiB costs a
// few hundred page faults instead of tens of thousands and is never copied
// while it grows. Elsewhere it is a realloc'd block.

#include <cstddef>
#include <cstdint>

namespace quorvane::updates {

class GrowableRegion {
public:
    GrowableRegion() = default;
    ~GrowableRegion();
    GrowableRegion(GrowableRegion&& other) noexcept;
    GrowableRegion& operator=(GrowableRegion&& other) noexcept;
    GrowableRegion(const GrowableRegion&) = delete;
    GrowableRegion& operator=(const GrowableRegion&) = delete;

    // Makes room for at least `capacity` bytes, keeping the contents; false
    // when the memory cannot be had (the region is then unchanged).
    bool grow_to(std::size_t capacity);

    std::uint8_t* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace quorvane::updates
