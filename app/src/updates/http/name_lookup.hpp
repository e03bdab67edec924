#pragma once

// One name lookup through one DNS-over-HTTPS resolver, within its own bound.
//
// libcurl gives its DoH requests whatever is left of the transfer's connect
// time-out, so a resolver that a filter silences would hold a request for
// the whole 30 s. The lookup therefore runs as a transfer of its own: the
// same URL and proxy as the real request, the resolver as its DoH URL, the
// bound as its connect time-out, stopped when libcurl opens its first socket,
// which it does only once the name is known. The answer lands in a DNS cache
// that the real request then shares, so that request connects to exactly
// what was looked up, under its own, longer connect time-out. Using
// libcurl's own DoH keeps its parser of the resolver's answers, rather than
// a hand-written one.

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "updates/update_types.hpp"

namespace quorvane::updates::http {

struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
// A DNS cache that a lookup fills and a request reads.
using SharedDnsCache = std::unique_ptr<CURLSH, ShareDeleter>;

struct NameLookupRequest {
    std::string url;  // the request's URL, whose connection needs the name
    std::string proxy;
    std::string no_proxy;
    std::string resolver;  // a DNS-over-HTTPS URL
    std::chrono::milliseconds bound;
    std::optional<std::string> ca_bundle_for_tests;
    // Asked about once a second; true ends the lookup.
    std::function<bool()> cancelled;
    // Told once, when the lookup has lasted long_wait.
    std::chrono::milliseconds long_wait{0};
    std::function<void()> on_long_wait;
};

enum class LookupOutcome {
    Answered,  // the name is in `cache`
    TimedOut,  // nothing within the bound: silent, or slow
    Failed,    // refused, unreachable, or no address for the name
    Cancelled,
};

struct NameLookup {
    LookupOutcome outcome = LookupOutcome::Failed;
    SharedDnsCache cache;  // set when Answered
    std::string detail;    // libcurl's description when not Answered
};

NameLookup look_up_name(const NameLookupRequest& request);

}  // namespace quorvane::updates::http
