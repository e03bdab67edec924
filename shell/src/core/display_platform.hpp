#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

// The first display platform in a Qt platform list (names separated by ';',
// each may carry ':'-separated options, as in "vnc:size=800x600;xcb") that
// serves the screen to other machines, or nothing. Such a platform shows
// every page, and takes every key and click, from anyone who connects.
std::optional<std::string> network_display_platform(std::string_view platforms);

}  // namespace shell::detail
