#include "updates/http/name_lookup.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "updates/http/system_certificate_checks.hpp"

namespace quorvane::updates::http {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct LookupWatch {
    const NameLookupRequest* request = nullptr;
    std::chrono::steady_clock::time_point started;
    bool address_known = false;
    bool told_long_wait = false;
    bool cancelled = false;
};

// libcurl calls this about once a second while it waits for the resolver.
int watch_lookup(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& watch = *static_cast<LookupWatch*>(user);
    const NameLookupRequest& request = *watch.request;
    if (request.cancelled && request.cancelled()) {
        watch.cancelled = true;
        return 1;
    }
    if (!watch.told_long_wait && request.on_long_wait &&
        std::chrono::steady_clock::now() - watch.started >= request.long_wait) {
        watch.told_long_wait = true;
        try {
            request.on_long_wait();
        } catch (...) {
            // Telling about the wait must not end the lookup, nor unwind
            // through libcurl.
        }
    }
    return 0;
}

// libcurl asks for a socket only once it knows where to connect: the lookup
// is over, and nothing is ever sent to the host.
curl_socket_t stop_at_first_socket(void* user, curlsocktype, curl_sockaddr*) {
    static_cast<LookupWatch*>(user)->address_known = true;
    return CURL_SOCKET_BAD;
}

SharedDnsCache new_dns_cache() {
    SharedDnsCache cache(curl_share_init());
    if (cache && curl_share_setopt(cache.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK)
        cache.reset();
    return cache;
}

}  // namespace

NameLookup look_up_name(const NameLookupRequest& request) {
    NameLookup lookup;
    SharedDnsCache cache = new_dns_cache();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!cache || !handle) {
        lookup.detail = "cannot set up a name lookup";
        return lookup;
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    LookupWatch watch;
    watch.request = &request;
    const long bound_ms = static_cast<long>(std::clamp<std::int64_t>(request.bound.count(), 1, INT_MAX));
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(handle.get(), option, value) == CURLE_OK;
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_PROXY, request.proxy.c_str());
    set(CURLOPT_NOPROXY, request.no_proxy.c_str());
    set(CURLOPT_DOH_URL, request.resolver.c_str());
    // The DoH requests inherit what is left of this.
    set(CURLOPT_CONNECTTIMEOUT_MS, bound_ms);
    set(CURLOPT_TIMEOUT_MS, bound_ms);
    set(CURLOPT_SHARE, cache.get());
    set(CURLOPT_SSL_OPTIONS, system_certificate_checks);
    if (request.ca_bundle_for_tests) {
        set(CURLOPT_CAINFO, request.ca_bundle_for_tests->c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(CURLOPT_OPENSOCKETFUNCTION, &stop_at_first_socket);
    set(CURLOPT_OPENSOCKETDATA, &watch);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &watch_lookup);
    set(CURLOPT_XFERINFODATA, &watch);
    if (!ok) {
        lookup.detail = "cannot set up a name lookup";
        return lookup;
    }
    watch.started = std::chrono::steady_clock::now();
    const CURLcode result = curl_easy_perform(handle.get());
    const auto took = std::chrono::steady_clock::now() - watch.started;
    // The cache must outlive its use by this handle.
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    if (watch.cancelled) {
        lookup.outcome = LookupOutcome::Cancelled;
        return lookup;
    }
    if (watch.address_known) {
        lookup.outcome = LookupOutcome::Answered;
        lookup.cache = std::move(cache);
        return lookup;
    }
    // libcurl reports a DoH request that ran out of time either as a time-out
    // or as a name it could not resolve, whichever fires first.
    lookup.outcome = result == CURLE_OPERATION_TIMEDOUT || took >= request.bound ? LookupOutcome::TimedOut
                                                                                 : LookupOutcome::Failed;
    lookup.detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result);
    return lookup;
}

}  // namespace quorvane::updates::http
