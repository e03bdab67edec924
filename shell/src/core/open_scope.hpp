#pragma once

#include <string_view>

namespace shell {

// The open service's check when the configuration sets no scope of its own:
// a "mailto:", "tel:", "http://" or "https://" address with a word character
// (ASCII letter, digit or underscore) right after the scheme and at least one
// more character, not a line break, after that. A plain prefix test: it
// takes time linear in nothing but the prefix, whatever the address's length.
bool default_open_scope_allows(std::string_view address);

}  // namespace shell
