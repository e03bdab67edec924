#pragma once

// Which redirects the client follows, and what goes along. Redirects are
// followed by the client rather than inside libcurl so that each hop picks
// the proxy for its own scheme and only http/https targets are taken.

#include <expected>
#include <optional>
#include <string>

#include "updates/http/http_error.hpp"
#include "updates/http/response_head.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates::http {

inline constexpr int max_redirects = 10;

// What a response that redirects points to.
struct RedirectTarget {
    std::optional<std::string> url;  // none: its Location cannot be resolved
};

// A 3xx other than 304 that carries a Location redirects; its target is
// resolved against `from`, the address that answered. None otherwise.
std::optional<RedirectTarget> redirect_target(const ResponseHead& head, const std::string& from);

// Whether a hop may go to `url`: only http and https, and, unless insecure
// transport is allowed, never back to http once on https. The first hop's
// fault is the caller's (Builder), a later one the redirect's.
std::expected<void, HttpError> check_hop_target(const std::string& url, bool first_hop, bool from_https,
                                                bool allow_insecure_transport);

// The headers a hop to `target` carries: credentials meant for the
// original server stay behind on a hop to another origin.
Headers headers_for_hop(const Headers& headers, const std::string& original, const std::string& target);

// The URL's scheme, or none when it is no URL.
std::optional<std::string> url_scheme(const std::string& url);
std::optional<std::string> url_host(const std::string& url);

}  // namespace quorvane::updates::http
