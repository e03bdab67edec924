#include "updates/download/package_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace quorvane::updates {

PackageBuffer::~PackageBuffer() { std::free(data_); }

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void PackageBuffer::append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > capacity_ - size_) {
        if (bytes.size() > SIZE_MAX - size_) throw std::bad_alloc();
        std::size_t needed = size_ + bytes.size();
        std::size_t grown = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : std::max<std::size_t>(capacity_ * 2, 64 * 1024);
        std::size_t capacity = std::max(needed, grown);
        auto* moved = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
        if (!moved) throw std::bad_alloc();
        data_ = moved;
        capacity_ = capacity;
    }
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

bool operator==(const PackageBuffer& buffer, const std::vector<std::uint8_t>& other) {
    return std::ranges::equal(buffer.bytes(), other);
}

}  // namespace quorvane::updates
