/*
 * Picks the proxy for one request: the configured value wins outright, then the variables for the
 * scheme, then the ones for all schemes.
 */
#include "updates/http/proxy_selection.hpp"

#include <shell/platform.hpp>

#include <initializer_list>

namespace quorvane::updates::http {
namespace {

std::optional<std::string> first_set(const EnvironmentLookup& environment,
                                     std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto value = environment(name);
        // A variable set to nothing counts as unset, so the next spelling still gets its turn.
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
    return shell::platform::environment(name);
}

ProxyChoice choose_proxy(std::string_view scheme, const std::optional<std::string>& configured,
                         const EnvironmentLookup& environment) {
    // Even an empty configured value ends the search here, meaning a direct connection, and
    // NO_PROXY is not consulted.
    if (configured) return {*configured, ""};

    std::optional<std::string> proxy;
    if (scheme == "http") {
        // Under CGI, a request header "Proxy:" arrives as HTTP_PROXY; a
        // client must not let a caller pick its proxy that way.
        if (!environment("REQUEST_METHOD")) proxy = first_set(environment, {"HTTP_PROXY", "http_proxy"});
    } else if (scheme == "https") {
        proxy = first_set(environment, {"HTTPS_PROXY", "https_proxy"});
    }
    // Also reached for http when REQUEST_METHOD is set, so ALL_PROXY can still supply a proxy
    // there.
    if (!proxy) proxy = first_set(environment, {"ALL_PROXY", "all_proxy"});

    ProxyChoice choice;
    if (proxy) {
        choice.proxy = *proxy;
        choice.no_proxy = first_set(environment, {"NO_PROXY", "no_proxy"}).value_or("");
    }
    return choice;
}

}  // namespace quorvane::updates::http
