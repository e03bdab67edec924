#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

// The parts of a page's address that decide which site it belongs to, as a
// browser reads them. Path, query, fragment and user name are not kept: no
// permission depends on them.
struct PageAddress {
    std::string scheme;  // lower-case
    std::string host;    // in the form parse_special_host gives
    int port = -1;       // -1 when absent or the scheme's default
};

// Reads an absolute http, https, ws, wss or ftp address. Anything a browser
// would not load, and any other scheme, gives nothing.
std::optional<PageAddress> parse_page_address(std::string_view url);

}  // namespace shell::detail
