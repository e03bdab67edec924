#pragma once

#include <string>
#include <string_view>

namespace quorvane::updates {

// A log line fit to be sent by a user: every address in it loses its user
// information (name and password before '@') and its query string, where
// tokens travel. Paths and fragments-free remainder stay for diagnosis.
std::string redact_addresses(std::string_view text);

}  // namespace quorvane::updates
