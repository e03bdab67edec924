#include <shell/instance_lock.hpp>

// Taking and releasing the lock differ by system (instance_lock_posix.cpp,
// instance_lock_windows.cpp); handing it from one owner to another does not.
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
