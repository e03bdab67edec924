#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::updates {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);
bool is_valid_utf8(std::string_view text);

// The text with every maximal ill-formed subsequence replaced by U+FFFD, so
// that bytes which are not text still reach a consumer as text.
std::string to_utf8_lossy(std::string_view text);

}  // namespace quorvane::updates
