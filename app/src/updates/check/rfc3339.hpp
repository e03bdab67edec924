#pragma once

// RFC 3339 date-times (the `pub_date` of the update manifest).

#include <expected>
#include <string>
#include <string_view>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// Accepts "T"/"t" between date and time, "Z"/"z" or a numeric offset, any
// number of fraction digits (kept to the nanosecond), and a leap second
// (second 60) where one can occur: 23:59:60 UTC on the last day of a month.
// The error is a short English reason.
std::expected<OffsetDateTime, std::string> parse_rfc3339(std::string_view text);

// The moment a date-time names. A leap second counts as the second before
// the next minute's start, as the Unix time scale has no room for it.
UtcInstant utc_instant(const OffsetDateTime& time);

}  // namespace quorvane::updates
