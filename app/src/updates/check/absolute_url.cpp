/*
 * Turns URL text into libcurl's written-out form or a short reason for refusing it. The text is
 * trimmed, tested for a scheme, escaped and then parsed, each step working on the result of the
 * one before. It sets no rule on which scheme is used; callers that need https test the returned
 * text.
 */
#include "updates/check/absolute_url.hpp"

#include <curl/curl.h>

#include <memory>

#include "updates/http/url_escapes.hpp"

namespace quorvane::updates {
namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

bool is_scheme_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_character(char c) {
    return is_scheme_start(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Without a scheme the text can only be relative, and there is no base.
bool starts_with_scheme(std::string_view text) {
    if (text.empty() || !is_scheme_start(text.front())) return false;
    for (char c : text.substr(1)) {
        if (c == ':') return true;
        if (!is_scheme_character(c)) return false;
    }
    return false;
}

std::string_view strip_controls_and_blanks(std::string_view text) {
    // The cast matters where char is signed: bytes above 0x7F would be negative and be stripped as
    // blanks.
    const auto strippable = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && strippable(text.front())) text.remove_prefix(1);
    while (!text.empty() && strippable(text.back())) text.remove_suffix(1);
    return text;
}

// Fixed wording for the common parse errors; the rest fall back to libcurl's own text.
std::string reason_for(CURLUcode code) {
    switch (code) {
        case CURLUE_NO_HOST:
            return "empty host";
        case CURLUE_BAD_PORT_NUMBER:
            return "invalid port number";
        case CURLUE_BAD_IPV6:
            return "invalid IPv6 address";
        case CURLUE_BAD_HOSTNAME:
            return "invalid domain character";
        case CURLUE_BAD_SCHEME:
            return "invalid scheme";
        case CURLUE_BAD_LOGIN:
        case CURLUE_BAD_USER:
        case CURLUE_BAD_PASSWORD:
            return "invalid credentials";
        case CURLUE_MALFORMED_INPUT:
            return "invalid URL syntax";
        default:
            return curl_url_strerror(code);
    }
}

}  // namespace

std::expected<std::string, std::string> parse_absolute_url(std::string_view text) {
    std::string_view stripped = strip_controls_and_blanks(text);
    if (!starts_with_scheme(stripped)) return std::unexpected(std::string("relative URL without a base"));

    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) return std::unexpected(std::string("out of memory"));
    const std::string input = http::escape_url_text(stripped);
    // Lets a scheme that this libcurl cannot transfer still parse, so such an address is judged by
    // the caller's scheme test and not reported as a syntax error.
    const unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
    if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), flags); code != CURLUE_OK) {
        return std::unexpected(reason_for(code));
    }
    char* written = nullptr;
    if (CURLUcode code = curl_url_get(handle.get(), CURLUPART_URL, &written, 0); code != CURLUE_OK) {
        return std::unexpected(reason_for(code));
    }
    // Copied first, because the buffer belongs to libcurl and is released on the next line.
    std::string result(written);
    curl_free(written);
    return result;
}

}  // namespace quorvane::updates
