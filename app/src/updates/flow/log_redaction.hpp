#pragma once

#include <string>
#include <string_view>

namespace quorvane::updates {

// A log line fit to be sent by a user: every address in it loses its user
// information (name and password before '@') and its query string, where
// tokens travel. Paths and fragments-free remainder stay for diagnosis.
std::string redact_addresses(std::string_view text);

// A record's text as one line: line breaks and other control characters,
// which a server's error text may carry, are written as escapes (\n, \r,
// \t, \x1b), so no text can start a line that looks like a record of its own.
std::string on_one_line(std::string_view text);

}  // namespace quorvane::updates
