/*
 * Picks the one package of a manifest that this build installs, and the platform key it stands
 * under. installer_kind turns a bundle type into the kind used in keys, fallback_platform_keys
 * turns that kind into an ordered list, and choose_package searches the manifest with it unless a
 * configured target takes its place. Nothing is kept between calls, and a failed choice comes back
 * as an UpdateError.
 */
#include "updates/check/platform_choice.hpp"

#include <algorithm>
#include <array>

namespace quorvane::updates {
namespace {

// Matched exactly and by case, so "MSI" counts as unknown.
constexpr std::array<std::string_view, 6> known_bundle_types{"deb", "rpm", "appimage", "msi", "nsis", "app"};

bool is_known(std::string_view bundle_type) {
    return std::find(known_bundle_types.begin(), known_bundle_types.end(), bundle_type) !=
           known_bundle_types.end();
}

std::string quoted_list(const std::vector<std::string>& keys) {
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += ", ";
        text += "\"" + keys[i] + "\"";
    }
    return text + "]";
}

}  // namespace

std::string bundle_type_name(std::string_view bundle_type) {
    return is_known(bundle_type) ? std::string(bundle_type) : "unknown";
}

std::optional<std::string> installer_kind(std::string_view bundle_type) {
    // An unknown kind gives none instead of "unknown", so that no key such as
    // `windows-x86_64-unknown` is built from it.
    if (!is_known(bundle_type)) return std::nullopt;
    return std::string(bundle_type);
}

std::vector<std::string> fallback_platform_keys(const std::optional<std::string>& installer) {
    std::string os_arch = std::string(target_os) + "-" + std::string(target_arch);
    std::vector<std::string> keys;
    if (installer) keys.push_back(os_arch + "-" + *installer);
    keys.push_back(os_arch);
    return keys;
}

std::expected<ChosenPackage, UpdateError> choose_package(const UpdateManifest& manifest,
                                                         const std::optional<std::string>& configured_target,
                                                         const std::optional<std::string>& installer) {
    const std::vector<std::string> candidates = fallback_platform_keys(installer);
    // read_update_manifest refuses a flat manifest that lacks its url or signature, so the empty
    // defaults are not reached for a manifest it returned. A flat package carries no deltas.
    if (!manifest.platforms)
        return ChosenPackage{{manifest.url.value_or(""), manifest.signature.value_or(""), {}},
                             configured_target.value_or(candidates.front())};
    const auto& platforms = *manifest.platforms;
    // A configured target is final: when its key is absent the choice fails, and the fallback keys
    // are not tried.
    if (configured_target) {
        auto found = platforms.find(*configured_target);
        if (found == platforms.end()) {
            return std::unexpected(UpdateError{UpdateErrorKind::PlatformNotFound,
                                               "the platform `" + *configured_target +
                                                   "` was not found in the response `platforms` object"});
        }
        return ChosenPackage{found->second, *configured_target};
    }
    // The order decides: for `nsis`, `windows-x86_64-nsis` wins over `windows-x86_64` when the
    // manifest has both.
    for (const std::string& key : candidates) {
        if (auto found = platforms.find(key); found != platforms.end())
            return ChosenPackage{found->second, key};
    }
    return std::unexpected(UpdateError{UpdateErrorKind::NoFallbackPlatform,
                                       "None of the fallback platforms `" + quoted_list(candidates) +
                                           "` were found in the response `platforms` object"});
}

}  // namespace quorvane::updates
