#include "updates/http/redirect_rule.hpp"

#include <curl/curl.h>

#include <memory>

#include "updates/http/url_escapes.hpp"

namespace quorvane::updates::http {
namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

UrlHandle parsed_url(const std::string& url) {
    UrlHandle handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return handle;
}

std::optional<std::string> part_of(CURLU* handle, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

std::optional<std::string> url_part(const std::string& url, CURLUPart part) {
    const UrlHandle handle = parsed_url(url);
    if (!handle) return std::nullopt;
    return part_of(handle.get(), part, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0);
}

// The absolute URL a Location value points to, seen from `base`.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& reference) {
    const UrlHandle handle = parsed_url(base);
    if (!handle) return std::nullopt;
    const std::string escaped = escape_url_text(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, escaped.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return part_of(handle.get(), CURLUPART_URL, 0);
}

bool same_origin(const std::string& left, const std::string& right) {
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        if (url_part(left, part) != url_part(right, part)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> url_scheme(const std::string& url) { return url_part(url, CURLUPART_SCHEME); }
std::optional<std::string> url_host(const std::string& url) { return url_part(url, CURLUPART_HOST); }

std::optional<RedirectTarget> redirect_target(const ResponseHead& head, const std::string& from) {
    if (head.status < 300 || head.status >= 400 || head.status == 304) return std::nullopt;
    const auto location = head.header("Location");
    if (!location) return std::nullopt;
    return RedirectTarget{resolve_reference(from, *location)};
}

std::expected<void, HttpError> check_hop_target(const std::string& url, bool first_hop, bool from_https,
                                                bool allow_insecure_transport) {
    const auto scheme = url_scheme(url);
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
        const HttpErrorKind kind = first_hop ? HttpErrorKind::Builder : HttpErrorKind::Redirect;
        return std::unexpected(HttpError{kind, url, "not an http or https URL"});
    }
    if (*scheme != "https" && from_https && !allow_insecure_transport)
        return std::unexpected(HttpError{HttpErrorKind::Redirect, url, "redirect leaves https"});
    return {};
}

Headers headers_for_hop(const Headers& headers, const std::string& original, const std::string& target) {
    if (target == original || same_origin(original, target)) return headers;
    Headers kept;
    for (const auto& header : headers) {
        if (equals_ignoring_case(header.first, "Authorization") ||
            equals_ignoring_case(header.first, "Cookie") ||
            equals_ignoring_case(header.first, "Proxy-Authorization")) {
            continue;
        }
        kept.push_back(header);
    }
    return kept;
}

}  // namespace quorvane::updates::http
