/*
 * Wraps a system error as a FileSystem update error, keeping the number beside the text: ENOSPC on
 * Linux ends in "(os error 28)".
 */
#include "updates/files/file_system_error.hpp"

#include <shell/platform_files.hpp>
#include <string>

namespace quorvane::updates {

UpdateError file_system_error(const std::error_code& error) {
    return UpdateError{UpdateErrorKind::FileSystem, shell::platform::error_text(error) + " (os error " +
                                                        std::to_string(error.value()) + ")"};
}

}  // namespace quorvane::updates
