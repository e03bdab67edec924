#pragma once

// The status line and headers of one HTTP response, read from the text the
// server sent. Pure: no sockets, no libcurl, so every odd answer a server
// may give is tested as a table.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "updates/update_types.hpp"

namespace quorvane::updates::http {

struct ResponseHead {
    long status = 0;     // 0 when the status line carries no number
    std::string reason;  // as the server wrote it
    Headers headers;     // in arrival order, values trimmed
    std::string url;     // after redirects

    // First value of a header, compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
};

// Reads one response head from `text`, which starts at its status line
// ("HTTP/1.1 404 Not Found"). Lines end with LF or CR LF; a line that
// begins with a blank or tab continues the header before it (joined with
// one blank); a line without a colon is ignored; repeated headers are all
// kept, in order. None until the empty line that ends the head has arrived.
std::optional<ResponseHead> parse_response_head(std::string_view text);

bool equals_ignoring_case(std::string_view left, std::string_view right);

}  // namespace quorvane::updates::http
