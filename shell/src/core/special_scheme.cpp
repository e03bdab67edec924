/*
 * Maps a lower-case scheme to its default port by exact comparison, so "HTTPS" gives nothing.
 */
#include "core/special_scheme.hpp"

namespace shell::detail {

std::optional<int> special_default_port(std::string_view scheme) noexcept {
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

}  // namespace shell::detail
