#pragma once

#include <shell/config.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The DNS-over-HTTPS resolver templates that the switches of the windows
// created at start name, in the order given (the switch separates them by
// spaces); empty when there is none. The web view resolves through them, and
// so does every other request the program makes.
inline std::vector<std::string> dns_over_https_templates(const AppConfig& config) {
    static constexpr std::string_view prefix = "--dns-over-https-templates=";
    std::vector<std::string> templates;
    for (const auto& window : config.windows) {
        if (!window.create_at_start) continue;
        for (const auto& arg : window.browser_args) {
            if (!arg.starts_with(prefix)) continue;
            std::string_view rest = std::string_view(arg).substr(prefix.size());
            while (!rest.empty()) {
                const auto space = rest.find(' ');
                if (space != 0) templates.emplace_back(rest.substr(0, space));
                rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
            }
            return templates;
        }
    }
    return templates;
}

}  // namespace shell
