/*
 * Finds where a URL's authority ends, copies everything before that point untouched and escapes
 * the rest byte by byte.
 */
#include "updates/http/url_escapes.hpp"

namespace quorvane::updates::http {

void append_percent_escape(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

std::string escape_url_text(std::string_view text) {
    // Where the authority ends, if the text has one ("scheme://host" or a
    // network-path reference "//host").
    std::size_t authority = std::string_view::npos;
    const std::size_t scheme_end =
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    if (scheme_end != std::string_view::npos && scheme_end > 0 &&
        text.substr(scheme_end).starts_with("://")) {
        authority = scheme_end + 3;
    } else if (text.starts_with("//")) {
        authority = 2;
    }
    std::size_t start = 0;
    if (authority != std::string_view::npos) {
        start = text.find_first_of("/?#", authority);
        if (start == std::string_view::npos) start = text.size();
    }
    std::string encoded(text.substr(0, start));
    for (char c : text.substr(start)) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is 0x25 and passes through, which keeps existing escapes from being escaped twice.
        if (byte <= 0x20 || byte >= 0x7F) {
            append_percent_escape(encoded, byte);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace quorvane::updates::http
