/*
 * Finds the running program's file and the folder that holds it, turning failures into update
 * errors. The folder is worked out from the path text alone, without looking at the disk.
 */
#include "updates/check/executable_location.hpp"

#include <shell/platform.hpp>
#include <shell/platform_files.hpp>

#include <string>

namespace quorvane::updates {

std::expected<std::filesystem::path, UpdateError> current_executable_path() {
    auto path = shell::platform::executable_path();
    if (!path)
        return std::unexpected(UpdateError{UpdateErrorKind::FileSystem,
                                           shell::platform::error_text(path.error()) + " (os error " +
                                               std::to_string(path.error().value()) + ")"});
    return *path;
}

std::expected<std::filesystem::path, UpdateError> install_location_of(
    const std::filesystem::path& executable) {
    std::filesystem::path parent = executable.parent_path();
    // Both tests are needed: a bare root has itself as parent but no relative part, and a bare
    // file name has a relative part but an empty parent.
    if (!executable.has_relative_path() || parent.empty()) {
        return std::unexpected(UpdateError{UpdateErrorKind::NoInstallLocation,
                                           "Failed to determine updater package extract path."});
    }
    return parent;
}

}  // namespace quorvane::updates
