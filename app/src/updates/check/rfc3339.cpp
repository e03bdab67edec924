/*
 * Turns a date-time text into its fields, and those fields into a moment in UTC. One Cursor is
 * handed from reader to reader, first for date and time, then the fraction, then the offset, and
 * each leaves it at the first character it did not use. The form is judged first and the ranges
 * after it, so a text that is both malformed and out of range is reported as malformed.
 * utc_instant relies on those range checks and makes none of its own.
 */
#include "updates/check/rfc3339.hpp"

#include <array>
#include <chrono>

namespace quorvane::updates {
namespace {

// Walks the text from left to right and never steps back. It holds a view, so the text must
// outlive it. Positions in its messages count from 0.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }
    std::size_t position() const { return position_; }

    // Reads exactly `count` digits and leaves further ones unread, so a five-digit year fails at
    // position 4, where '-' is expected. No caller asks for more than 4, which keeps `value`
    // within 9999.
    std::expected<int, std::string> digits(std::size_t count, const char* what) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (at_end()) return std::unexpected(std::string("input ends before the ") + what);
            char c = text_[position_];
            if (c < '0' || c > '9') {
                return std::unexpected(std::string("expected a digit of the ") + what + " at position " +
                                       std::to_string(position_));
            }
            value = value * 10 + (c - '0');
            ++position_;
        }
        return value;
    }

    // `accepted` is a set from which one character is consumed, not a word: "Tt" takes either
    // letter.
    std::expected<void, std::string> literal(std::string_view accepted, const char* what) {
        if (at_end()) return std::unexpected(std::string("input ends before the ") + what);
        if (accepted.find(text_[position_]) == std::string_view::npos) {
            return std::unexpected(std::string("expected ") + what + " at position " +
                                   std::to_string(position_));
        }
        ++position_;
        return {};
    }

    bool take(char c) {
        if (at_end() || text_[position_] != c) return false;
        ++position_;
        return true;
    }

    std::optional<char> take_one_of(std::string_view accepted) {
        if (at_end() || accepted.find(text_[position_]) == std::string_view::npos) return std::nullopt;
        return text_[position_++];
    }

    bool next_is_digit() const { return !at_end() && text_[position_] >= '0' && text_[position_] <= '9'; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// Does not judge the date: 2023-02-30 gives a value whose ok() is false. check_ranges tests that
// before the date is converted to a day count.
std::chrono::year_month_day date_of(const OffsetDateTime& value) {
    return std::chrono::year{value.year} / std::chrono::month{static_cast<unsigned>(value.month)} /
           std::chrono::day{static_cast<unsigned>(value.day)};
}

// A leap second is inserted at the end of a UTC month, as 23:59:60.
bool is_possible_leap_second(const OffsetDateTime& value) {
    // The fields are local time, so the offset is taken off to reach UTC.
    // 2017-01-01T00:59:60+01:00 gives 59 - 60 = -1, which wraps to 1439 (23:59) with a day_shift
    // of -1. That is 2016-12-31, the last day of its month, so the second is possible.
    int minutes_utc = value.hour * 60 + value.minute - value.offset_minutes;
    int day_shift = 0;
    while (minutes_utc < 0) {
        minutes_utc += 24 * 60;
        --day_shift;
    }
    while (minutes_utc >= 24 * 60) {
        minutes_utc -= 24 * 60;
        ++day_shift;
    }
    if (minutes_utc != 23 * 60 + 59) return false;
    // Counting in sys_days lets the shift cross the end of a month or a year.
    std::chrono::year_month_day utc_date{std::chrono::sys_days{date_of(value)} +
                                         std::chrono::days{day_shift}};
    auto last =
        std::chrono::year_month_day_last{utc_date.year(), std::chrono::month_day_last{utc_date.month()}};
    return utc_date.day() == last.day();
}

// One number of the date or the time and the character that must follow it.
struct Field {
    int OffsetDateTime::*member;
    std::size_t digits;
    const char* name;
    std::string_view separator;  // empty after the seconds
    const char* separator_name;
};

constexpr std::array<Field, 6> date_and_time_fields{{
    {&OffsetDateTime::year, 4, "year", "-", "'-' after the year"},
    {&OffsetDateTime::month, 2, "month", "-", "'-' after the month"},
    {&OffsetDateTime::day, 2, "day", "Tt", "'T' between date and time"},
    {&OffsetDateTime::hour, 2, "hour", ":", "':' after the hour"},
    {&OffsetDateTime::minute, 2, "minute", ":", "':' after the minute"},
    {&OffsetDateTime::second, 2, "second", "", nullptr},
}};

// "YYYY-MM-DDThh:mm:ss", read only for its form: the ranges are judged once
// the whole text is known to be well formed.
std::expected<void, std::string> read_date_and_time(Cursor& cursor, OffsetDateTime& value) {
    for (const Field& field : date_and_time_fields) {
        auto number = cursor.digits(field.digits, field.name);
        if (!number) return std::unexpected(number.error());
        value.*field.member = *number;
        // Either a fraction or the offset may follow the seconds, so that choice is left to the
        // next readers.
        if (field.separator.empty()) continue;
        if (auto separator = cursor.literal(field.separator, field.separator_name); !separator)
            return std::unexpected(separator.error());
    }
    return {};
}

// The optional ".digits"; digits past the ninth are read and dropped.
std::expected<std::uint32_t, std::string> read_fraction(Cursor& cursor) {
    std::uint32_t nanosecond = 0;
    if (!cursor.take('.')) return nanosecond;
    if (!cursor.next_is_digit())
        return std::unexpected(std::string("expected a digit after the decimal point"));
    // The first digit is worth 100'000'000 ns, so ".25" gives 200'000'000 + 50'000'000. After the
    // ninth digit `scale` has become 0: later digits add nothing, and the sum stays below one
    // second.
    std::uint32_t scale = 100'000'000;
    while (cursor.next_is_digit()) {
        // Cannot fail, as the loop condition has just seen a digit, so the result is used without
        // a test.
        auto digit = cursor.digits(1, "fraction");
        nanosecond += static_cast<std::uint32_t>(*digit) * scale;
        scale /= 10;
    }
    return nanosecond;
}

// "Z", "+hh:mm" or "-hh:mm", as minutes east of UTC.
std::expected<int, std::string> read_offset(Cursor& cursor) {
    if (cursor.take_one_of("Zz")) return 0;
    const auto sign = cursor.take_one_of("+-");
    if (!sign) {
        if (cursor.at_end()) return std::unexpected(std::string("input ends before the offset"));
        return std::unexpected("expected an offset ('Z', '+hh:mm' or '-hh:mm') at position " +
                               std::to_string(cursor.position()));
    }
    auto hour = cursor.digits(2, "offset hour");
    if (!hour) return std::unexpected(hour.error());
    if (auto colon = cursor.literal(":", "':' in the offset"); !colon) return std::unexpected(colon.error());
    auto minute = cursor.digits(2, "offset minute");
    if (!minute) return std::unexpected(minute.error());
    if (*hour > 23) return std::unexpected("offset hour " + std::to_string(*hour) + " is out of range");
    if (*minute > 59) return std::unexpected("offset minute " + std::to_string(*minute) + " is out of range");
    // "-03:30" gives (3 * 60 + 30) * -1 = -210.
    return (*hour * 60 + *minute) * (*sign == '-' ? -1 : 1);
}

// The fields were read from bare digits and cannot be negative, so hour, minute and second need an
// upper limit only. The leap second comes last because its test converts the date and needs one
// already found valid.
std::expected<void, std::string> check_ranges(const OffsetDateTime& value) {
    if (value.month < 1 || value.month > 12)
        return std::unexpected("month " + std::to_string(value.month) + " is out of range");
    if (!date_of(value).ok()) {
        return std::unexpected("day " + std::to_string(value.day) + " is out of range for " +
                               std::to_string(value.year) + "-" + (value.month < 10 ? "0" : "") +
                               std::to_string(value.month));
    }
    if (value.hour > 23) return std::unexpected("hour " + std::to_string(value.hour) + " is out of range");
    if (value.minute > 59)
        return std::unexpected("minute " + std::to_string(value.minute) + " is out of range");
    if (value.second > 60)
        return std::unexpected("second " + std::to_string(value.second) + " is out of range");
    if (value.second == 60 && !is_possible_leap_second(value)) {
        return std::unexpected(std::string(
            "second 60 is only valid as a leap second at 23:59:60 UTC on the last day of a month"));
    }
    return {};
}

}  // namespace

std::expected<OffsetDateTime, std::string> parse_rfc3339(std::string_view text) {
    Cursor cursor(text);
    OffsetDateTime value;
    if (auto read = read_date_and_time(cursor, value); !read) return std::unexpected(read.error());
    auto nanosecond = read_fraction(cursor);
    if (!nanosecond) return std::unexpected(nanosecond.error());
    auto offset_minutes = read_offset(cursor);
    if (!offset_minutes) return std::unexpected(offset_minutes.error());
    if (!cursor.at_end()) {
        return std::unexpected("unexpected trailing characters at position " +
                               std::to_string(cursor.position()));
    }
    value.nanosecond = *nanosecond;
    // Must be set before check_ranges, whose leap second test reads it.
    value.offset_minutes = *offset_minutes;
    if (auto in_range = check_ranges(value); !in_range) return std::unexpected(in_range.error());
    return value;
}

// Expects a time that has passed parse_rfc3339. For 2016-12-31T23:59:60Z the day count is 17166
// and the second becomes 59, giving 1483228799 s and 999'999'999 ns, just below 2017. A fraction
// given with second 60 is dropped, which keeps the result before the next minute.
UtcInstant utc_instant(const OffsetDateTime& time) {
    const std::int64_t days = std::chrono::sys_days{date_of(time)}.time_since_epoch().count();
    const int second = time.second == 60 ? 59 : time.second;
    const std::int64_t local = days * 86400 + time.hour * 3600 + time.minute * 60 + second;
    const std::uint32_t nanosecond = time.second == 60 ? 999'999'999u : time.nanosecond;
    // The offset counts minutes east of UTC, so it is subtracted: 12:00+02:00 is 10:00 UTC.
    return {local - std::int64_t{time.offset_minutes} * 60, nanosecond};
}

}  // namespace quorvane::updates
