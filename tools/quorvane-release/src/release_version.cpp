/*
 * Parses a release version and hands back the text rebuilt from the parsed value rather than the
 * input itself, or an error joining the rejected input, the expected form and the parser's reason.
 */
#include "release/release_version.hpp"

#include "updates/check/semantic_version.hpp"

namespace quorvane::release {

std::expected<std::string, std::string> canonical_release_version(std::string_view text) {
    auto version = updates::parse_version_lenient_prefix(text);
    if (!version)
        return std::unexpected("\"" + std::string(text) +
                               "\" is not a semantic version (MAJOR.MINOR.PATCH, optionally -PRERELEASE and "
                               "+BUILD, for example 0.2.0): " +
                               version.error());
    return version->to_string();
}

}  // namespace quorvane::release
