// Linux only: mremap is not POSIX. Other systems build
// growable_region_portable.cpp instead.
#include "updates/download/growable_region.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace quorvane::updates {
namespace {

// The unit in which the mapping grows: a transparent huge page, so each
// step can be backed by whole huge pages.
constexpr std::size_t kStep = std::size_t{2} << 20;

std::size_t rounded_up(std::size_t bytes) { return (bytes + kStep - 1) / kStep * kStep; }

}  // namespace

bool GrowableRegion::grow_to(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    if (capacity > SIZE_MAX - kStep) return false;
    const std::size_t size = rounded_up(capacity);
    void* block = data_ == nullptr
                      ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(data_, capacity_, size, MREMAP_MAYMOVE);
    if (block == MAP_FAILED) return false;
    // Only a request: without transparent huge pages the region still works
    // with ordinary pages.
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
    data_ = static_cast<std::uint8_t*>(block);
    capacity_ = size;
    return true;
}

void GrowableRegion::release() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

}  // namespace quorvane::updates
