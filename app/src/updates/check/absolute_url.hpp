#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorvane::updates {

// Parses an absolute URL and returns it written out in normal form, or the
// parser's reason ("relative URL without a base", "empty host", ...).
std::expected<std::string, std::string> parse_absolute_url(std::string_view text);

}  // namespace quorvane::updates
