/*
 * Move assignment releases the lock held so far, then takes the other's handle and empties it.
 */
#include <shell/instance_lock.hpp>

namespace shell::platform {

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = none;
    }
    return *this;
}

}  // namespace shell::platform
