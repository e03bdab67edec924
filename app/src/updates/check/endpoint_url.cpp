/*
 * Fills the placeholders of an endpoint address with the values of one check. Only the version is
 * percent-encoded first; target, arch and bundle type go in as they are, so they must already suit
 * a URL.
 */
#include "updates/check/endpoint_url.hpp"

#include "updates/http/url_escapes.hpp"

#include <array>
#include <utility>

namespace quorvane::updates {
namespace {

// The text searched for must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        // Steps over the inserted value, so a value that contains the placeholder is not replaced
        // again.
        position += to.size();
    }
}

}  // namespace

std::string percent_encode_version(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // '+' would read as a blank in a query string.
        if (byte <= 0x1F || byte >= 0x7F || c == '+') {
            // A version "1.2.0+5" becomes "1.2.0%2B5".
            http::append_percent_escape(encoded, byte);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string substitute_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values) {
    const std::string version = percent_encode_version(values.current_version);
    const std::array<std::pair<std::string_view, const std::string*>, 4> names{{
        {"current_version", &version},
        {"target", &values.target},
        {"arch", &values.arch},
        {"bundle_type", &values.bundle_type},
    }};
    std::string url(endpoint);
    for (const auto& [name, value] : names) replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", *value);
    for (const auto& [name, value] : names) replace_all(url, "{{" + std::string(name) + "}}", *value);
    return url;
}

}  // namespace quorvane::updates
