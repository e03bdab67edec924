#pragma once

#include <optional>
#include <string_view>

namespace shell::detail {

// The default port of a scheme whose addresses have a host and a port
// (http, https, ws, wss, ftp); nothing for any other scheme. The scheme must be
// lower-case already.
std::optional<int> special_default_port(std::string_view scheme) noexcept;

}  // namespace shell::detail
