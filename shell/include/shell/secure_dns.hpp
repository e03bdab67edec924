#pragma once

#include <shell/config.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The DNS-over-HTTPS resolver template that the switches of the windows
// created at start name, if any. The web view resolves through it, and so
// does every other request the program makes.
inline std::optional<std::string> dns_over_https_template(const AppConfig& config) {
    static constexpr std::string_view prefix = "--dns-over-https-templates=";
    for (const auto& window : config.windows) {
        if (!window.create_at_start) continue;
        for (const auto& arg : window.browser_args) {
            if (arg.starts_with(prefix)) return arg.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace shell
