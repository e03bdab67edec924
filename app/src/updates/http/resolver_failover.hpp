#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvane::updates::http {

// True when a transfer ended before its host's name was known: no resolver
// answered (or none in time), so nothing was sent to the host.
bool ended_before_name_resolved(CURL* handle, CURLcode result);

// Runs the transfer set up on handle, resolving names only through the
// DNS-over-HTTPS URLs, in order: the next one is asked only when the
// transfer ended before its name was resolved. before_each_attempt runs
// before every attempt (a fresh attempt deserves fresh time limits). With no
// URLs the transfer runs once on the handle's own resolver.
CURLcode perform_through_resolvers(CURL* handle, const std::vector<std::string>& dns_over_https_urls,
                                   const std::function<void()>& before_each_attempt);

}  // namespace quorvane::updates::http
