#include "updates/package/file_system_error.hpp"

#include <cerrno>
#include <string>

namespace quorvane::updates {

UpdateError file_system_error(const std::error_code& error) {
    return UpdateError{UpdateErrorKind::FileSystem,
                       error.message() + " (os error " + std::to_string(error.value()) + ")"};
}

std::error_code last_system_error() {
    // A stream may fail without the C library setting errno (a full buffer
    // that cannot be flushed is still an input/output error to the user).
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

}  // namespace quorvane::updates
