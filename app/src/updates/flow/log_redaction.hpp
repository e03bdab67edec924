#pragma once

#include <string>
#include <string_view>

namespace quorvane::updates {

// A log line fit to be sent by a user: every address in it ("scheme://" up
// to the next blank) is read with the update client's URL parser and written
// back as scheme, host, port and path only; user information, query and
// fragment go whatever they hold. An address the parser refuses is withheld
// whole. Closing punctuation right after an address stays in the sentence.
std::string redact_addresses(std::string_view text);

// A record's text as one line for any reader: line breaks and other control
// characters, which a server's error text may carry, are written as escapes
// (\n, \r, \t, \x1b), as are the line breaks some readers add to those
// (U+0085, the other C1 controls, U+2028, U+2029 as \u0085 …) and bytes
// that are not UTF-8 (\xHH), so no text can start a line that looks like a
// record of its own.
std::string on_one_line(std::string_view text);

}  // namespace quorvane::updates
