#include "updates/http/resolver_failover.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace quorvane::updates::http {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The host part of a URL, or of a proxy written without a scheme.
std::string host_of(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    char* host = nullptr;
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return {};
    }
    std::string text(host);
    curl_free(host);
    return text;
}

// An address written as such needs no resolver ("[::1]", "127.0.0.1").
bool is_address_literal(const std::string& host) {
    if (host.starts_with('[')) return true;
    return !host.empty() &&
           std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

void tell(const HttpSettings& settings, TransportWait::Kind kind, const std::string& host,
          const std::string& resolver = {}, const std::string& reason = {}) {
    if (settings.on_wait) settings.on_wait(TransportWait{kind, host, resolver, reason});
}

std::string failure_reason(const NameLookup& lookup, std::chrono::milliseconds bound) {
    if (lookup.outcome == LookupOutcome::TimedOut)
        return "no answer within " + std::to_string(bound.count()) + " ms";
    return lookup.detail;
}

struct LookupRound {
    std::vector<std::string> resolvers;
    std::chrono::milliseconds bound;
};

}  // namespace

ResolvedTransfer perform_through_resolvers(CURL* handle, const TransferRoute& route,
                                           const HttpSettings& settings, ResolverMemory& memory,
                                           SharedDnsCache& dns_cache,
                                           const std::function<void()>& before_transfer) {
    const std::string host = host_of(route.url);
    // libcurl looks up the proxy's name, not the host's, when it goes
    // through one.
    const std::string looked_up = route.proxy.empty() ? host : host_of(route.proxy);
    const std::vector<std::string> order = memory.order(settings.dns_over_https_urls);
    auto run = [&](SharedDnsCache cache, const std::string& resolver) {
        // The handle lets go of the old cache before it is dropped.
        curl_easy_setopt(handle, CURLOPT_SHARE, cache.get());
        dns_cache = std::move(cache);
        // Whatever the cache lacks is still asked of a resolver, never the system.
        curl_easy_setopt(handle, CURLOPT_DOH_URL, resolver.empty() ? nullptr : resolver.c_str());
        tell(settings, TransportWait::Kind::Connecting, host);
        if (before_transfer) before_transfer();
        return ResolvedTransfer{curl_easy_perform(handle), std::nullopt, false};
    };
    if (order.empty() || is_address_literal(looked_up))
        return run(nullptr, order.empty() ? std::string() : order.front());

    const TransferLimits& limits = settings.limits;
    std::vector<std::string> failures;
    LookupRound round{order, limits.name_lookup_bound};
    for (int pass = 0; pass < 2 && !round.resolvers.empty(); ++pass) {
        std::vector<std::string> slow;
        for (const auto& resolver : round.resolvers) {
            if (settings.cancelled && settings.cancelled())
                return ResolvedTransfer{CURLE_OK, std::nullopt, true};
            tell(settings, TransportWait::Kind::LookingUp, host, resolver);
            NameLookup lookup = look_up_name(NameLookupRequest{
                route.url, route.proxy, route.no_proxy, resolver, round.bound, settings.ca_bundle_for_tests,
                settings.cancelled, limits.long_wait,
                [&] { tell(settings, TransportWait::Kind::StillWaiting, host, resolver); }});
            if (lookup.outcome == LookupOutcome::Cancelled)
                return ResolvedTransfer{CURLE_OK, std::nullopt, true};
            if (lookup.outcome == LookupOutcome::Answered) {
                memory.answered(resolver);
                return run(std::move(lookup.cache), resolver);
            }
            memory.failed(resolver);
            if (lookup.outcome == LookupOutcome::TimedOut) slow.push_back(resolver);
            const std::string reason = failure_reason(lookup, round.bound);
            failures.push_back(resolver + " (" + reason + ")");
            tell(settings, TransportWait::Kind::ResolverFailed, host, resolver, reason);
        }
        round = LookupRound{std::move(slow), limits.slow_name_lookup_bound};
    }
    tell(settings, TransportWait::Kind::NoResolver, host);
    std::string text = "no DNS-over-HTTPS resolver gave the address of " + looked_up + ":";
    for (const auto& failure : failures) text += " " + failure + ";";
    text.pop_back();
    return ResolvedTransfer{CURLE_COULDNT_RESOLVE_HOST, text, false};
}

}  // namespace quorvane::updates::http
