#pragma once

#include <string>
#include <string_view>

namespace quorvane::updates::http {

// The URL that libcurl asks for names, from a DNS-over-HTTPS URL template as
// the web view takes it: libcurl always adds the query itself, so a trailing
// "{?dns}" variable goes.
std::string dns_over_https_url(std::string_view url_template);

}  // namespace quorvane::updates::http
