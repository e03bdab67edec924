/*
 * Keeps a running byte count and the last percentage reported, and compares the two to choose
 * which pieces are worth a report.
 */
#include "updates/flow/progress_reporter.hpp"

#include <limits>

namespace quorvane::updates {

namespace {
constexpr std::uint64_t max_count = std::numeric_limits<std::uint64_t>::max();
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Subtracting from the maximum tests for overflow without causing it.
    return a > max_count - b ? max_count : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    // A zero `b` must return here, before the division below.
    if (a == 0 || b == 0) return 0;
    return a > max_count / b ? max_count : a * b;
}

std::optional<std::uint64_t> ProgressReporter::add_piece(std::uint64_t piece_length,
                                                         std::optional<std::uint64_t> total) {
    downloaded_ = saturating_add(downloaded_, piece_length);
    if (!total || *total == 0) return std::nullopt;

    const std::uint64_t percentage = saturating_multiply(downloaded_, 100) / *total;
    // After a report at 23 the next is due at 33; a step from 95 to 100 is reported although it is
    // only 5 points.
    if (percentage != 100 && percentage < saturating_add(last_reported_, 10)) return std::nullopt;

    last_reported_ = percentage;
    return percentage;
}

void ProgressReporter::restart_at(std::uint64_t downloaded) {
    downloaded_ = downloaded;
    // A resume keeps the last mark, so steps already reported are not repeated.
    if (downloaded == 0) last_reported_ = 0;
}

}  // namespace quorvane::updates
