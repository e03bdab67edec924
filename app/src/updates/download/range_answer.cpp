/*
 * Decides whether the body of an answer to a range request may follow the bytes already held. The
 * status is judged first, then the validator, then the numbers parsed out of Content-Range, and
 * the first check that objects picks the verdict, so Append is what remains when none did. Nothing
 * is stored between calls.
 */
#include "updates/download/range_answer.hpp"

#include <charconv>
#include <string_view>

namespace quorvane::updates {
namespace {

std::optional<std::uint64_t> number(std::string_view text) {
    // The largest 64-bit value has 20 digits, so longer text is refused before parsing.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` refuses trailing text such as "12x", which from_chars would accept as 12; a
    // 20-digit number that is too large comes back as an error.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ContentRange> parse_content_range(const std::string& value) {
    std::string_view text = value;
    if (!text.starts_with("bytes ")) return std::nullopt;
    text.remove_prefix(6);
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = number(text.substr(0, dash));
    const auto last = number(text.substr(dash + 1, slash - dash - 1));
    const auto total = number(text.substr(slash + 1));
    // `last` is inclusive, so for a total of 100 the highest valid value is 99.
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

RangeVerdict judge_range_answer(long status, const std::optional<std::string>& content_range,
                                const std::optional<std::string>& validator, const DownloadRecord& record) {
    if (status == 200)
        return {RangeFit::RestartInBody, "the server sent the whole package instead of the rest"};
    if (status == 416) return {RangeFit::RestartAnew, "the server cannot send the rest (416)"};
    if (status < 200 || status > 299) return {RangeFit::NotAnAnswer, {}};
    if (status != 206)
        return {RangeFit::RestartAnew, "unexpected status " + std::to_string(status) + " to a range"};
    // An answer without a validator is not refused for that; the range checks below still apply.
    if (validator && *validator != record.validator)
        return {RangeFit::RestartAnew, "the package changed on the server"};
    const auto range = content_range ? parse_content_range(*content_range) : std::nullopt;
    if (!range) return {RangeFit::RestartAnew, "the server sent a part without a usable Content-Range"};
    if (range->first != record.held)
        return {RangeFit::RestartAnew, "the server sent a part that starts elsewhere"};
    // With 400 bytes held, "bytes 400-999/1000" passes because 999 + 1 is the total. The sum
    // cannot wrap, since the parser accepts only `last` below `total`.
    if (range->last + 1 != range->total || (record.length && *record.length != range->total))
        return {RangeFit::RestartAnew, "the server sent a part of another length"};
    return {RangeFit::Append, {}};
}

}  // namespace quorvane::updates
