#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

// Why a page of the window could not be loaded, in the terms the local error
// page explains to the user.
enum class LoadFailureCause {
    offline,      // the system has no network at all
    resolver,     // no secure name server answered, so the name stays unknown
    service,      // the host refused, reset, or never answered
    certificate,  // the TLS handshake failed: nothing was sent
};

// The error page's address within the local origin, and the address its
// "retry" action leads to (the window takes that one itself; it never loads).
inline constexpr std::string_view kUnreachablePagePath = "/unreachable";
inline constexpr std::string_view kRetryPath = "/retry";

// The cause of a failed main-frame load from the engine's network error code
// (always negative), or nothing when the failure is not the network's: a
// navigation that was cancelled or replaced, a refused scheme, a blocked
// request. Without a network every network failure is reported as offline.
std::optional<LoadFailureCause> load_failure_cause(int net_error, bool network_online);

// The query of the error page's address for a failure of failed_url. Only the
// failed address's host travels, and only if it is an http(s) address.
std::string unreachable_page_query(LoadFailureCause cause, std::string_view failed_url);

// The error page with its placeholders filled from the query of its address.
// The query is hostile: anyone can navigate to the page with any query. An
// unknown cause reads as the service's; a host that is not a plain host name
// or bracketed IPv6 address is left out; what is put in is HTML-escaped.
std::string render_unreachable_page(std::string_view page_template, std::string_view query);

}  // namespace shell::detail
