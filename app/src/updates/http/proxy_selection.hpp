#pragma once

// Which proxy a request uses. A configured proxy serves every scheme;
// otherwise the standard variables apply, read here because libcurl honours
// only the lower-case http_proxy.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updates::http {

struct ProxyChoice {
    std::string proxy;     // empty: connect directly
    std::string no_proxy;  // host list exempt from the proxy
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_environment(const char* name);

// scheme is "http" or "https" (lower case).
ProxyChoice choose_proxy(std::string_view scheme, const std::optional<std::string>& configured,
                         const EnvironmentLookup& environment = process_environment);

}  // namespace quorvane::updates::http
