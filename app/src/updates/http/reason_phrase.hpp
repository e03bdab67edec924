#pragma once

#include <optional>
#include <string_view>

namespace quorvane::updates::http {

// The registered reason phrase of a status code, if it has one. Servers'
// own phrases are not trusted for messages shown to users.
std::optional<std::string_view> standard_reason_phrase(long status);

}  // namespace quorvane::updates::http
