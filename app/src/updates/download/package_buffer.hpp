#pragma once

// The downloaded package, held whole in memory in a region that grows
// without copying (see GrowableRegion), so it never holds two copies of the
// package at once, which a std::vector does while it grows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "updates/download/growable_region.hpp"

namespace quorvane::updates {

class PackageBuffer {
public:
    PackageBuffer() = default;
    PackageBuffer(PackageBuffer&& other) noexcept;
    PackageBuffer& operator=(PackageBuffer&& other) noexcept;
    PackageBuffer(const PackageBuffer&) = delete;
    PackageBuffer& operator=(const PackageBuffer&) = delete;

    // Throws std::bad_alloc when memory runs out, as a vector would.
    void append(std::span<const std::uint8_t> bytes);

    const std::uint8_t* data() const { return region_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const { return {region_.data(), size_}; }
    operator std::span<const std::uint8_t>() const { return bytes(); }

    friend bool operator==(const PackageBuffer& buffer, const std::vector<std::uint8_t>& other);

private:
    GrowableRegion region_;
    std::size_t size_ = 0;
};

}  // namespace quorvane::updates
