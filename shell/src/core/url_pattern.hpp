#pragma once

#include "core/page_address.hpp"

#include <shell/error.hpp>

#include <string>
#include <string_view>

namespace shell::detail {

// The part of URL Pattern matching that address grants need: a fixed scheme,
// one exact host (no subdomains), an exact port (or, when none is written,
// only the scheme's default one) and any path, query, fragment and user
// information. Written as "https://host/*" or "https://host:8443/*".
// Anything richer in a pattern is refused when the pattern is read, so a
// pattern never means less or more than it says.
class UrlPattern {
public:
    static Result<UrlPattern> parse(std::string_view pattern);

    bool matches(const PageAddress& address) const noexcept;

private:
    std::string scheme_;
    std::string host_;
    int port_ = -1;  // -1: the address must use the scheme's default port
};

}  // namespace shell::detail
