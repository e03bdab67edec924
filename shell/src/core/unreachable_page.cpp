/*
 * Explains a failed page load in three steps. A network error code is sorted into a cause, the
 * cause and the failed host are packed into a query, and the query is later unpacked to fill the
 * placeholders of a page template. The rendering side does not rely on the query coming from the
 * packing side: it checks the length, the cause and the host again.
 */
#include "core/unreachable_page.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "core/page_address.hpp"

namespace shell::detail {
namespace {

// Read in both directions: cause to name when the query is made, name to cause when the page is
// rendered.
constexpr std::array<std::pair<LoadFailureCause, std::string_view>, 4> kCauseNames{{
    {LoadFailureCause::offline, "offline"},
    {LoadFailureCause::resolver, "resolver"},
    {LoadFailureCause::service, "service"},
    {LoadFailureCause::certificate, "certificate"},
}};

// Longest host name DNS allows; anything longer is not a host we reached.
constexpr std::size_t kMaxHostLength = 253;
// A query longer than any the window makes is someone else's: ignore it.
constexpr std::size_t kMaxQueryLength = 1024;

std::string_view cause_name(LoadFailureCause cause) {
    for (const auto& [known, name] : kCauseNames) {
        if (known == cause) return name;
    }
    return "service";
}

bool is_host_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Hexadecimal digits count in lower case only; the dot admits an address that ends in dotted IPv4
// form.
bool is_ipv6_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
}

bool is_showable_host(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostLength) return false;
    if (host.front() == '[') {
        // The size test refuses "[]". For "[a:b]", 5 characters long, substr(1, 3) leaves "a:b" to
        // be checked.
        return host.size() > 2 && host.back() == ']' &&
               std::ranges::all_of(host.substr(1, host.size() - 2), is_ipv6_character);
    }
    return std::ranges::all_of(host, is_host_name_character);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hexadecimal digits after it is kept as it stands, so "%4" and "%zz"
        // come out unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            // "%3A" gives 3 * 16 + 10 = 58, a colon. The byte is appended directly, so "%2B" stays
            // a plus sign and does not become a space.
            decoded.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return decoded;
}

std::string percent_encode(std::string_view text) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        if (is_host_name_character(c) || c == '~') {
            encoded.push_back(c);
        } else {
            // char may be signed, and a negative value would give a wrong index into digits. '['
            // is 91: 91 >> 4 is 5 and 91 & 15 is 11, so it becomes "%5B".
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0x0f];
        }
    }
    return encoded;
}

// Works in one pass over the input, so the '&' of an entity just written is not escaped again.
std::string html_escaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

// The first value of each known key; everything else is ignored.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto end = query.find('&');
        // Without a further '&', end is npos and substr takes the rest, which makes this the last
        // round. A pair without '=' is skipped, while "host=" gives an empty string and not
        // nullopt.
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || pair.substr(0, equals) != key) continue;
        return percent_decode(pair.substr(equals + 1));
    }
    return std::nullopt;
}

// The search goes on behind the inserted value, so a value that contains the placeholder cannot
// cause an endless loop. The placeholder must not be empty, since an empty one is found at any
// position.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

std::optional<LoadFailureCause> load_failure_cause(int net_error, bool network_online) {
    std::optional<LoadFailureCause> cause;
    // The single codes must be tested before the wide ranges: -105, -106, -107, -113 and -137 also
    // lie between -100 and -199 and would otherwise count as service failures.
    if (net_error == -105 || net_error == -137 || (net_error <= -800 && net_error > -900)) {
        // Name not resolved, name resolution failed, and the resolver's own
        // errors: with secure-only resolution all of them mean that no
        // configured resolver gave an answer.
        cause = LoadFailureCause::resolver;
    } else if ((net_error <= -200 && net_error > -300) || net_error == -107 || net_error == -113) {
        // Certificate errors, a broken TLS handshake, no common cipher.
        cause = LoadFailureCause::certificate;
    } else if (net_error == -106) {
        cause = LoadFailureCause::offline;
    } else if ((net_error <= -100 && net_error > -200) || net_error == -7 || net_error == -15 ||
               net_error == -21 || net_error == -320 || net_error == -324) {
        // Connection errors, a timed-out or dropped socket, a network change
        // mid-load, and a server that closed or garbled its answer.
        cause = LoadFailureCause::service;
    }
    // Without a network the other causes are only symptoms, so -105 becomes offline too. A code
    // that matched no branch stays without a cause, online or not.
    if (cause && !network_online) cause = LoadFailureCause::offline;
    return cause;
}

std::string unreachable_page_query(LoadFailureCause cause, std::string_view failed_url) {
    std::string query = "cause=" + std::string(cause_name(cause));
    const auto address = parse_page_address(failed_url);
    // Only the host of an http or https address is passed on, not its path or query. Otherwise the
    // query holds the cause alone.
    if (address && (address->scheme == "https" || address->scheme == "http") &&
        is_showable_host(address->host)) {
        query += "&host=" + percent_encode(address->host);
    }
    return query;
}

std::string render_unreachable_page(std::string_view page_template, std::string_view query) {
    // A query made above fits easily: "cause=certificate" is 17 characters, "&host=" 6, and 253
    // host characters take at most 759 when encoded, 782 in total. A longer one is treated as
    // empty, giving the service cause and no host.
    if (query.size() > kMaxQueryLength) query = {};
    std::string_view cause = "service";
    const auto asked_cause = query_value(query, "cause");
    for (const auto& [known, name] : kCauseNames) {
        // Takes the name from the table and not the text from the query, so only the four known
        // words can reach the page and the cause needs no escaping. An unknown or missing cause
        // leaves "service".
        if (asked_cause == name) cause = name;
    }
    std::string host;
    if (auto asked_host = query_value(query, "host"); asked_host && is_showable_host(*asked_host)) {
        host = html_escaped(*asked_host);
    }
    std::string page(page_template);
    replace_all(page, "{{cause}}", cause);
    // Neither value can contain braces, so filling in one placeholder cannot create another.
    replace_all(page, "{{host}}", host);
    return page;
}

}  // namespace shell::detail
