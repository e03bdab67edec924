#pragma once

// Prepares a package's installer the one way the program does: from the
// file its download left on disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <span>
#include <string_view>

#include "updates/install/launch_update_installer.hpp"

namespace quorvane::updates::testing {

// Writes `package` to a file in a folder of its own (never below
// `temp_root`, whose entries the tests count) and prepares it below
// `temp_root` as version 0.2.0 of "Quorvane".
inline std::expected<FoundInstaller, UpdateError> prepare_downloaded(std::span<const std::uint8_t> package,
                                                                     const std::filesystem::path& temp_root) {
    const TempFolder downloads;
    const auto file = downloads / "package";
    quorvane::testing::write_file(
        file, std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
    return prepare_installer_from_file(file, temp_root, "Quorvane", "0.2.0", {});
}

}  // namespace quorvane::updates::testing
