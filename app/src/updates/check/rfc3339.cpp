#include "updates/check/rfc3339.hpp"

#include <chrono>

namespace quorvane::updates {
namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }
    std::size_t position() const { return position_; }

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

std::chrono::year_month_day date_of(const OffsetDateTime& value) {
    return std::chrono::year{value.year} / std::chrono::month{static_cast<unsigned>(value.month)} /
           std::chrono::day{static_cast<unsigned>(value.day)};
}

// A leap second is inserted at the end of a UTC month, as 23:59:60.
bool is_possible_leap_second(const OffsetDateTime& value) {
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
    std::chrono::year_month_day utc_date{std::chrono::sys_days{date_of(value)} +
                                         std::chrono::days{day_shift}};
    auto last =
        std::chrono::year_month_day_last{utc_date.year(), std::chrono::month_day_last{utc_date.month()}};
    return utc_date.day() == last.day();
}

}  // namespace

std::expected<OffsetDateTime, std::string> parse_rfc3339(std::string_view text) {
    Cursor cursor(text);
    OffsetDateTime value;

    auto year = cursor.digits(4, "year");
    if (!year) return std::unexpected(year.error());
    if (auto dash = cursor.literal("-", "'-' after the year"); !dash) return std::unexpected(dash.error());
    auto month = cursor.digits(2, "month");
    if (!month) return std::unexpected(month.error());
    if (auto dash = cursor.literal("-", "'-' after the month"); !dash) return std::unexpected(dash.error());
    auto day = cursor.digits(2, "day");
    if (!day) return std::unexpected(day.error());
    if (auto separator = cursor.literal("Tt", "'T' between date and time"); !separator) {
        return std::unexpected(separator.error());
    }
    auto hour = cursor.digits(2, "hour");
    if (!hour) return std::unexpected(hour.error());
    if (auto colon = cursor.literal(":", "':' after the hour"); !colon) return std::unexpected(colon.error());
    auto minute = cursor.digits(2, "minute");
    if (!minute) return std::unexpected(minute.error());
    if (auto colon = cursor.literal(":", "':' after the minute"); !colon)
        return std::unexpected(colon.error());
    auto second = cursor.digits(2, "second");
    if (!second) return std::unexpected(second.error());

    std::uint32_t nanosecond = 0;
    if (cursor.take('.')) {
        if (!cursor.next_is_digit())
            return std::unexpected(std::string("expected a digit after the decimal point"));
        std::uint32_t scale = 100'000'000;
        while (cursor.next_is_digit()) {
            auto digit = cursor.digits(1, "fraction");
            nanosecond += static_cast<std::uint32_t>(*digit) * scale;
            scale /= 10;
        }
    }

    int offset_minutes = 0;
    if (cursor.take_one_of("Zz")) {
        offset_minutes = 0;
    } else if (auto sign = cursor.take_one_of("+-")) {
        auto offset_hour = cursor.digits(2, "offset hour");
        if (!offset_hour) return std::unexpected(offset_hour.error());
        if (auto colon = cursor.literal(":", "':' in the offset"); !colon)
            return std::unexpected(colon.error());
        auto offset_minute = cursor.digits(2, "offset minute");
        if (!offset_minute) return std::unexpected(offset_minute.error());
        if (*offset_hour > 23)
            return std::unexpected("offset hour " + std::to_string(*offset_hour) + " is out of range");
        if (*offset_minute > 59) {
            return std::unexpected("offset minute " + std::to_string(*offset_minute) + " is out of range");
        }
        offset_minutes = (*offset_hour * 60 + *offset_minute) * (*sign == '-' ? -1 : 1);
    } else if (cursor.at_end()) {
        return std::unexpected(std::string("input ends before the offset"));
    } else {
        return std::unexpected("expected an offset ('Z', '+hh:mm' or '-hh:mm') at position " +
                               std::to_string(cursor.position()));
    }
    if (!cursor.at_end()) {
        return std::unexpected("unexpected trailing characters at position " +
                               std::to_string(cursor.position()));
    }

    value.year = *year;
    value.month = *month;
    value.day = *day;
    value.hour = *hour;
    value.minute = *minute;
    value.second = *second;
    value.nanosecond = nanosecond;
    value.offset_minutes = offset_minutes;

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
    return value;
}

UtcInstant utc_instant(const OffsetDateTime& time) {
    const std::int64_t days = std::chrono::sys_days{date_of(time)}.time_since_epoch().count();
    const int second = time.second == 60 ? 59 : time.second;
    const std::int64_t local = days * 86400 + time.hour * 3600 + time.minute * 60 + second;
    const std::uint32_t nanosecond = time.second == 60 ? 999'999'999u : time.nanosecond;
    return {local - std::int64_t{time.offset_minutes} * 60, nanosecond};
}

}  // namespace quorvane::updates
