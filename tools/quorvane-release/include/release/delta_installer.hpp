#pragma once

// Builds the delta update installer with makensis from two payload folders.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane::release {

struct DeltaInstallerRequest {
    std::filesystem::path old_payload;
    std::filesystem::path new_payload;
    std::string from_version;
    std::string version;
    std::filesystem::path output;
    std::filesystem::path script;  // installer/windows/quorvane-delta.nsi
    std::filesystem::path icon;
    // How long the installer waits for the started version to show its
    // first page before it puts the previous one back; the script's own
    // bound when absent.
    std::optional<unsigned> healthy_wait_seconds;
};

// What was built, for the maker's eyes.
struct DeltaInstallerSummary {
    std::size_t carried = 0;
    std::size_t kept = 0;
    std::size_t removed = 0;
};

std::expected<DeltaInstallerSummary, std::string> build_delta_installer(const DeltaInstallerRequest& request);

}  // namespace quorvane::release
