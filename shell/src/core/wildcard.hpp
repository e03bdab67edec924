#pragma once

#include <string_view>

namespace shell::detail {

// Matches a label against a pattern in which '*' stands for any sequence of
// characters (the empty one included); every other character stands for itself.
bool wildcard_matches(std::string_view pattern, std::string_view text) noexcept;

}  // namespace shell::detail
