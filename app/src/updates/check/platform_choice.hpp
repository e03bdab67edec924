#pragma once

// Which package of a manifest this build installs. The product ships for
// 64-bit Windows, so those are the names used, whatever the build host.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/check/update_manifest.hpp"

namespace quorvane::updates {

inline constexpr std::string_view target_os = "windows";
inline constexpr std::string_view target_arch = "x86_64";

// The bundle kind's name as endpoints see it: the known kinds, else "unknown".
std::string bundle_type_name(std::string_view bundle_type);
// The installer kind used in platform keys; none for an unknown bundle kind.
std::optional<std::string> installer_kind(std::string_view bundle_type);

// "windows-x86_64-nsis" (when the installer kind is known), then "windows-x86_64".
std::vector<std::string> fallback_platform_keys(const std::optional<std::string>& installer);

// A manifest's package for this build and the platform key it stands under.
// A flat manifest's package is meant for every platform; it stands for the
// configured key, or else for the first fallback key.
struct ChosenPackage : PlatformEntry {
    std::string platform_key;
};

// The flat manifest's package, or the entry for the configured key, or the
// first fallback key present.
std::expected<ChosenPackage, UpdateError> choose_package(const UpdateManifest& manifest,
                                                         const std::optional<std::string>& configured_target,
                                                         const std::optional<std::string>& installer);

}  // namespace quorvane::updates
