/*
 * Feeds tables of date-time texts to `parse_rfc3339` and compares the outcome exactly: the parsed
 * fields for texts it must accept, the whole error text for those it must refuse. A third table
 * passes the parsed value on to `utc_instant`, so it relies on parsing to work before it can check
 * the Unix time. The tests share no state beyond the `fields` helper, and a new case is just one
 * more table row.
 */
#include "updates/check/rfc3339.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace quorvane::updates {
namespace {

// Copies the members into a tuple so that one comparison covers them together. A member left out
// here would go unchecked in the parsing table.
auto fields(const OffsetDateTime& value) {
    return std::make_tuple(value.year, value.month, value.day, value.hour, value.minute, value.second,
                           value.nanosecond, value.offset_minutes);
}

TEST(Rfc3339, ParsesValidDateTimes) {
    struct Case {
        std::string text;
        OffsetDateTime expected;
    };
    // The expected offset is in signed minutes: -08:00 gives -8 * 60 = -480 and +05:30 gives 5 *
    // 60 + 30 = 330. Clock fields stay local and are not shifted to UTC. A fraction is scaled to
    // nanoseconds, so .52 becomes 520'000'000, and a tenth digit is cut off.
    const std::vector<Case> cases{
        {"2025-03-01T12:00:00Z", {2025, 3, 1, 12, 0, 0, 0, 0}},
        {"2025-03-01t12:00:00z", {2025, 3, 1, 12, 0, 0, 0, 0}},
        {"1985-04-12T23:20:50.52Z", {1985, 4, 12, 23, 20, 50, 520'000'000, 0}},
        {"1996-12-19T16:39:57-08:00", {1996, 12, 19, 16, 39, 57, 0, -480}},
        {"2025-06-30T10:00:00+05:30", {2025, 6, 30, 10, 0, 0, 0, 330}},
        {"2025-06-30T10:00:00-00:00", {2025, 6, 30, 10, 0, 0, 0, 0}},
        {"2025-06-30T10:00:00+23:59", {2025, 6, 30, 10, 0, 0, 0, 23 * 60 + 59}},
        {"2024-02-29T00:00:00Z", {2024, 2, 29, 0, 0, 0, 0, 0}},
        {"2000-02-29T00:00:00Z", {2000, 2, 29, 0, 0, 0, 0, 0}},
        {"2025-01-01T00:00:00.123456789Z", {2025, 1, 1, 0, 0, 0, 123'456'789, 0}},
        {"2025-01-01T00:00:00.1234567891Z", {2025, 1, 1, 0, 0, 0, 123'456'789, 0}},
        {"2025-01-01T00:00:00.000000001+01:00", {2025, 1, 1, 0, 0, 0, 1, 60}},
        // Leap seconds: 23:59:60 UTC on the last day of a month, whatever the offset.
        {"1990-12-31T23:59:60Z", {1990, 12, 31, 23, 59, 60, 0, 0}},
        {"1990-12-31T15:59:60-08:00", {1990, 12, 31, 15, 59, 60, 0, -480}},
        {"2016-12-31T23:59:60.5z", {2016, 12, 31, 23, 59, 60, 500'000'000, 0}},
        {"2015-07-01T05:29:60+05:30", {2015, 7, 1, 5, 29, 60, 0, 330}},
        {"0000-01-01T00:00:00Z", {0, 1, 1, 0, 0, 0, 0, 0}},
        {"9999-12-31T23:59:59Z", {9999, 12, 31, 23, 59, 59, 0, 0}},
    };
    for (const Case& c : cases) {
        auto value = parse_rfc3339(c.text);
        // Stops the test before `*value` is read, which is undefined when parsing failed. The
        // streamed `error()` is evaluated only on failure, when there is an error to read.
        ASSERT_TRUE(value.has_value()) << c.text << ": " << value.error();
        EXPECT_EQ(fields(*value), fields(c.expected)) << c.text;
    }
}

TEST(Rfc3339, RejectsWhatIsNoDateTime) {
    // Positions count from zero: in "25-03-01T12:00:00Z" the hyphen at position 2 stands where the
    // third year digit belongs. Values out of range are reported by number instead. The last leap
    // second row fails because 23:59:60 at +01:00 is 22:59:60 UTC.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"yesterday", "expected a digit of the year at position 0"},
        {"", "input ends before the year"},
        {"2025-03-01", "input ends before the 'T' between date and time"},
        {"2025-03-01 12:00:00Z", "expected 'T' between date and time at position 10"},
        {"2025-03-01T12:00Z", "expected ':' after the minute at position 16"},
        {"2025-03-01T12:00:00", "input ends before the offset"},
        {"2025-03-01T12:00:00+0100", "expected ':' in the offset at position 22"},
        {"2025-03-01T12:00:00.Z", "expected a digit after the decimal point"},
        {"2025-03-01T12:00:00ZZ", "unexpected trailing characters at position 20"},
        {"2025-03-01T12:00:00 Z", "expected an offset ('Z', '+hh:mm' or '-hh:mm') at position 19"},
        {"25-03-01T12:00:00Z", "expected a digit of the year at position 2"},
        {"2025-13-01T12:00:00Z", "month 13 is out of range"},
        {"2025-00-01T12:00:00Z", "month 0 is out of range"},
        {"2025-02-29T12:00:00Z", "day 29 is out of range for 2025-02"},
        {"1900-02-29T12:00:00Z", "day 29 is out of range for 1900-02"},
        {"2025-04-31T12:00:00Z", "day 31 is out of range for 2025-04"},
        {"2025-04-00T12:00:00Z", "day 0 is out of range for 2025-04"},
        {"2025-03-01T24:00:00Z", "hour 24 is out of range"},
        {"2025-03-01T12:60:00Z", "minute 60 is out of range"},
        {"2025-03-01T12:00:61Z", "second 61 is out of range"},
        {"2025-03-01T12:00:60Z",
         "second 60 is only valid as a leap second at 23:59:60 UTC on the last day of a month"},
        {"1990-12-30T23:59:60Z",
         "second 60 is only valid as a leap second at 23:59:60 UTC on the last day of a month"},
        {"1990-12-31T23:59:60+01:00",
         "second 60 is only valid as a leap second at 23:59:60 UTC on the last day of a month"},
        {"2025-03-01T12:00:00+24:00", "offset hour 24 is out of range"},
        {"2025-03-01T12:00:00+01:60", "offset minute 60 is out of range"},
    };
    for (const auto& [text, reason] : cases) {
        auto value = parse_rfc3339(text);
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_EQ(value.error(), reason) << text;
    }
}

// Date-times compare as the moments they name, whatever offset they are
// written with.
TEST(Rfc3339, NamesTheMomentInUnixTime) {
    struct Case {
        std::string text;
        UtcInstant expected;
    };
    // The three rows sharing 1740819600 all mean 09:00 UTC: 12:00 minus 3 hours, and 00:30 plus 8
    // hours 30 minutes. Moments before 1970 have negative seconds. The leap second keeps the
    // second of 23:59:59 with the nanosecond at its maximum, since 1483228800 already belongs to
    // the next day.
    const std::vector<Case> cases{
        {"1970-01-01T00:00:00Z", {0, 0}},
        {"2025-03-01T09:00:00Z", {1740819600, 0}},
        {"2025-03-01T12:00:00+03:00", {1740819600, 0}},
        {"2025-03-01T00:30:00-08:30", {1740819600, 0}},
        {"2024-02-29T23:59:59.5Z", {1709251199, 500000000}},
        {"1969-12-31T23:59:59Z", {-1, 0}},
        // A leap second sorts after 23:59:59 and before the next day.
        {"2016-12-31T23:59:60Z", {1483228799, 999999999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_rfc3339(c.text);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        const UtcInstant instant = utc_instant(*parsed);
        EXPECT_EQ(instant.seconds, c.expected.seconds);
        EXPECT_EQ(instant.nanosecond, c.expected.nanosecond);
    }
}

}  // namespace
}  // namespace quorvane::updates
