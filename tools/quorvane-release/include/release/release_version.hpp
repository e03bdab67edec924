#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorvane::release {

// The version a release is cut for, in canonical form. Leading "v"
// characters are dropped as the client drops them (tags are often written
// v1.2.3); anything else must be a Semantic Versioning 2.0.0 version.
std::expected<std::string, std::string> canonical_release_version(std::string_view text);

}  // namespace quorvane::release
