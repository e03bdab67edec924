/*
 * Reads an address pattern into a scheme, a canonical host and a port, and compares page addresses
 * with them. Parsing cuts the text at "://", at the first '/', '?' or '#', and at the port's
 * colon, and refuses the pattern at the first piece it does not support. The host goes through
 * parse_special_host, so matching can be plain string equality, provided the page address holds
 * its parts in the same canonical form, with port -1 for the scheme's default.
 */
#include "core/url_pattern.hpp"

#include "core/special_scheme.hpp"
#include "core/url_host.hpp"

namespace shell::detail {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters with a meaning of their own in URL Pattern syntax (groups,
// modifiers, wildcards, escapes); the only one we accept is the "*" of "/*".
constexpr std::string_view pattern_syntax = "*:(){}?+\\";

auto refuse(std::string_view pattern, std::string_view why) {
    return fail("address pattern \"" + std::string(pattern) + "\": " + std::string(why));
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
    UrlPattern result;

    const auto scheme_end = pattern.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) {
        return refuse(pattern, "has no scheme followed by \"://\"");
    }
    const std::string_view scheme = pattern.substr(0, scheme_end);
    // front() is valid because an empty scheme was refused above.
    if (!is_alpha(scheme.front())) return refuse(pattern, "has an invalid scheme");
    for (char c : scheme) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
            return refuse(pattern, "has an invalid or wildcard scheme");
        }
        result.scheme_ += to_lower(c);
    }
    const auto default_port = special_default_port(result.scheme_);
    if (!default_port) return refuse(pattern, "uses a scheme other than http, https, ws, wss or ftp");

    std::string_view rest = pattern.substr(scheme_end + 3);
    const auto path_start = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, path_start);
    const std::string_view tail = path_start == std::string_view::npos ? "" : rest.substr(path_start);
    if (tail != "/*") {
        return refuse(pattern, "must end in \"/*\"; other paths, queries and fragments are not supported");
    }
    if (authority.find('@') != std::string_view::npos) {
        return refuse(pattern, "names a user; user names and passwords are not supported");
    }

    // A ':' outside an IPv6 literal's brackets starts the port.
    const auto bracket_end = authority.starts_with('[') ? authority.find(']') : 0;
    // For "[::1]:8443" the search starts at the ']', past the address's own colons. An unclosed
    // bracket gives no colon, so the whole authority becomes the host and parse_special_host
    // refuses it.
    const auto colon =
        bracket_end == std::string_view::npos ? std::string_view::npos : authority.find(':', bracket_end);
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return refuse(pattern, "has an empty host");
    // This must come before the host parser, which does not forbid '*' and would take
    // "*.example.com" as a literal name. Bracketed hosts are exempt because their ':' is in the
    // syntax list.
    if (!host.starts_with('[') && host.find_first_of(pattern_syntax) != std::string_view::npos) {
        return refuse(pattern, "has wildcards, groups or escapes in the host, which are not supported");
    }
    auto parsed_host = parse_special_host(host);
    if (!parsed_host) {
        return refuse(pattern, parsed_host.error() == HostError::needs_idna
                                   ? "has a non-ASCII host; write it in its xn-- form"
                                   : "has an invalid host");
    }
    result.host_ = std::move(*parsed_host);

    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        // Five digits at most keep the sum below within 99999, so it cannot overflow an int before
        // the range check.
        if (port.empty() || port.size() > 5) return refuse(pattern, "has an invalid port");
        int value = 0;
        for (char c : port) {
            if (!is_digit(c)) return refuse(pattern, "has an invalid port");
            value = value * 10 + (c - '0');
        }
        if (value > 65535) return refuse(pattern, "has an invalid port");
        // Writing the default port is the same as writing none.
        result.port_ = value == *default_port ? -1 : value;
    }
    return result;
}

// Both ports being -1 also counts as equal, which is how a pattern without a port meets an address
// on the default one.
bool UrlPattern::matches(const PageAddress& address) const noexcept {
    return address.port == port_ && address.scheme == scheme_ && address.host == host_;
}

}  // namespace shell::detail
