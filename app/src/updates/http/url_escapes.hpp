#pragma once

#include <string>
#include <string_view>

namespace quorvane::updates::http {

// Writes blanks, controls and bytes beyond ASCII after a URL's authority
// (or anywhere in a relative reference) as percent-escapes with upper-case
// hex, the form URL producers must write and servers matching exact paths
// expect. Existing escapes are kept as they are, so an already-encoded URL
// goes out unchanged.
std::string escape_url_text(std::string_view text);

// Appends one byte as a percent-escape with upper-case hex ("%2B").
void append_percent_escape(std::string& out, unsigned char byte);

}  // namespace quorvane::updates::http
