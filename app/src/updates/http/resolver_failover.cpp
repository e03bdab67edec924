#include "updates/http/resolver_failover.hpp"

namespace quorvane::updates::http {
namespace {

// libcurl's own default.
constexpr long kDnsCacheSeconds = 60;

}  // namespace

bool ended_before_name_resolved(CURL* handle, CURLcode result) {
    if (result == CURLE_COULDNT_RESOLVE_HOST) return true;
    if (result != CURLE_OPERATION_TIMEDOUT) return false;
    // A resolver that accepts and never answers lets the connect time-out
    // expire while the name is still being looked up; libcurl then records no
    // name-lookup time at all.
    curl_off_t lookup_microseconds = 0;
    return curl_easy_getinfo(handle, CURLINFO_NAMELOOKUP_TIME_T, &lookup_microseconds) == CURLE_OK &&
           lookup_microseconds == 0;
}

CURLcode perform_through_resolvers(CURL* handle, const std::vector<std::string>& dns_over_https_urls,
                                   const std::function<void()>& before_each_attempt) {
    if (dns_over_https_urls.empty()) {
        if (before_each_attempt) before_each_attempt();
        return curl_easy_perform(handle);
    }
    CURLcode result = CURLE_COULDNT_RESOLVE_HOST;
    bool first = true;
    for (const auto& resolver : dns_over_https_urls) {
        if (curl_easy_setopt(handle, CURLOPT_DOH_URL, resolver.c_str()) != CURLE_OK) return CURLE_FAILED_INIT;
        // libcurl may remember that the name did not resolve; the next
        // resolver must be asked, not that memory.
        curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, first ? kDnsCacheSeconds : 0L);
        first = false;
        if (before_each_attempt) before_each_attempt();
        result = curl_easy_perform(handle);
        if (!ended_before_name_resolved(handle, result)) break;
    }
    curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, kDnsCacheSeconds);
    return result;
}

}  // namespace quorvane::updates::http
