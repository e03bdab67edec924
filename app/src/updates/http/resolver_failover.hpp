#pragma once

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>

#include "updates/http/name_lookup.hpp"
#include "updates/http/resolver_memory.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates::http {

// Where one transfer on a handle goes: its URL and the proxy chosen for it.
struct TransferRoute {
    std::string url;
    std::string proxy;
    std::string no_proxy;
};

struct ResolvedTransfer {
    CURLcode result = CURLE_OK;
    // Why nothing was sent: no resolver gave the name within its bound.
    std::optional<std::string> no_resolver;
    bool cancelled = false;  // asked to stop between lookups
};

// Runs the transfer set up on handle, resolving its name only through the
// DNS-over-HTTPS URLs of the settings, each within its own short bound, in
// the order `memory` keeps: the first resolver that gives the name carries
// the transfer, and is remembered for the next request. `dns_cache` holds
// the answer for as long as the handle may use it. Every wait is told to
// settings.on_wait first. before_transfer runs right before the transfer
// itself (a fresh transfer deserves fresh time limits). With no DoH URLs the
// transfer runs once on the handle's own resolver.
ResolvedTransfer perform_through_resolvers(CURL* handle, const TransferRoute& route,
                                           const HttpSettings& settings, ResolverMemory& memory,
                                           SharedDnsCache& dns_cache,
                                           const std::function<void()>& before_transfer);

}  // namespace quorvane::updates::http
