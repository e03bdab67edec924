/*
 * Reads the number digit by digit, so that blanks, stray characters and overflow give no length
 * instead of a partial one.
 */
#include "updates/http/content_length.hpp"

#include <algorithm>
#include <limits>

namespace quorvane::updates::http {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    const bool visible_or_tab = std::all_of(value.begin(), value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x21 && byte <= 0x7E);
    });
    if (!visible_or_tab) return std::nullopt;
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t total = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as unsigned overflow would wrap silently. After
        // 1844674407370955161, a final 5 still fits and a 6 is refused.
        if (total > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        total = total * 10 + digit;
    }
    return total;
}

}  // namespace quorvane::updates::http
