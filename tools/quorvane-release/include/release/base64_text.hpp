#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::release {

// Standard alphabet with "=" padding, no line breaks: the form the client's
// decoder requires.
std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string encode_base64(std::string_view text);

}  // namespace quorvane::release
