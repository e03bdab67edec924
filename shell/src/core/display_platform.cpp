#include "core/display_platform.hpp"

#include <array>
#include <shell/trim.hpp>

namespace shell::detail {
namespace {

// Qt's VNC server, and the WebGL streaming platform of older Qt versions
// that a plugin folder may still provide.
constexpr std::array<std::string_view, 2> served_over_the_network{"vnc", "webgl"};

// Qt matches platform names without regard to case.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> network_display_platform(std::string_view platforms) {
    while (true) {
        const auto end = platforms.find(';');
        const std::string_view entry = platforms.substr(0, end);
        const std::string_view name = trim(entry.substr(0, entry.find(':')));
        for (const auto served : served_over_the_network)
            if (same_name(name, served)) return std::string(name);
        if (end == std::string_view::npos) return std::nullopt;
        platforms.remove_prefix(end + 1);
    }
}

}  // namespace shell::detail
