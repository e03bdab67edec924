#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::updates::http {

// A Content-Length value of visible ASCII that reads as a decimal unsigned
// 64-bit number, one leading '+' allowed; anything else is no length.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace quorvane::updates::http
