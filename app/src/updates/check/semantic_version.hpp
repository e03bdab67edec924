#pragma once

// Semantic Versioning 2.0.0 versions as the update manifest and the running
// program write them, with the ordering the update check uses to decide
// whether an offered version is newer.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::updates {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers between '-' and '+'
    std::vector<std::string> build;        // identifiers after '+'

    // Canonical text: major.minor.patch[-pre.release][+build.metadata].
    std::string to_string() const;
};

// Parses a strict Semantic Versioning 2.0.0 version (no leading "v"). The
// error is a short English reason.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

// Removes any number of leading 'v' characters, then parses.
std::expected<SemanticVersion, std::string> parse_version_lenient_prefix(std::string_view text);

// Precedence as Semantic Versioning 2.0.0 defines it, then build metadata:
// none is lowest; identifiers compare in turn, all-digit ones before others
// and by numeric value alone (1 and 01 are equal), others in ASCII order;
// more identifiers win a tie.
std::strong_ordering compare_versions(const SemanticVersion& left, const SemanticVersion& right);

inline std::strong_ordering operator<=>(const SemanticVersion& left, const SemanticVersion& right) {
    return compare_versions(left, right);
}
inline bool operator==(const SemanticVersion& left, const SemanticVersion& right) {
    return compare_versions(left, right) == std::strong_ordering::equal;
}

}  // namespace quorvane::updates
