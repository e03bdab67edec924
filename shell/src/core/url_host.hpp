#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace shell::detail {

enum class HostError {
    invalid,     // a browser would not load an address with this host
    needs_idna,  // non-ASCII host: mapping it needs IDNA tables we do not carry
};

// Turns the host of an http(s)-like address into the form a browser shows:
// a lower-case domain, a dotted-decimal IPv4 address (whatever notation the
// input used), or a bracketed, compressed IPv6 address. Two hosts are the same
// host exactly when these forms are equal.
std::expected<std::string, HostError> parse_special_host(std::string_view input);

}  // namespace shell::detail
