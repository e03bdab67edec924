/*
 * Feeds byte counts to a progress reporter and checks which percentages come back, then checks the
 * saturating arithmetic at the edge of 64 bits. Each table row becomes one named test: its pieces
 * go through a fresh reporter and the reports that come back are compared as a list, so an extra,
 * missing or reordered report fails.
 */
#include "updates/flow/progress_reporter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

constexpr std::uint64_t max_count = std::numeric_limits<std::uint64_t>::max();

struct ProgressCase {
    std::string name;
    std::optional<std::uint64_t> total;
    std::vector<std::uint64_t> pieces;
    std::vector<std::uint64_t> reported;  // percentages, in order
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::uint64_t> repeat(std::uint64_t piece, int times) {
    return std::vector<std::uint64_t>(static_cast<std::size_t>(times), piece);
}

// A piece that yields no report adds nothing to the list, so the result may be shorter than the
// pieces.
std::vector<std::uint64_t> reports_for(const ProgressCase& c) {
    ProgressReporter reporter;
    std::vector<std::uint64_t> reported;
    for (const auto piece : c.pieces) {
        if (const auto percentage = reporter.add_piece(piece, c.total)) reported.push_back(*percentage);
    }
    return reported;
}

class ProgressRule : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressRule, ReportsExactlyTheExpectedPercentages) {
    EXPECT_EQ(reports_for(GetParam()), GetParam().reported);
}

// A report needs ten points since the last one, or a percentage of exactly 100. For {150, 90, 10,
// 240} of 1000: 15 is reported, 24 is only nine points on and stays silent, 25 is reported, then
// 49. Past the end the ten-point step applies again: 105 is silent, 110 is reported, 114 is
// silent. With saturation, max_count / 50 bytes times 100 stops at max_count, and dividing by the
// total gives 50; with a total of max_count the quotient is 1, too low to report.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressRule,
    ::testing::Values(
        ProgressCase{"pieces_of_50_of_1000", 1000, repeat(50, 20), {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        ProgressCase{"nine_percent_waits_ten_reports", 1000, {95, 10, 895}, {10, 100}},
        ProgressCase{"hundred_comes_less_than_ten_points_after_ninety_five", 1000, {950, 50}, {95, 100}},
        ProgressCase{"steps_are_counted_from_the_last_report", 1000, {150, 90, 10, 240}, {15, 25, 49}},
        ProgressCase{"every_piece_leaving_it_at_hundred_reports_again", 1000, {1000, 0, 0}, {100, 100, 100}},
        ProgressCase{"no_total", std::nullopt, repeat(50, 20), {}},
        ProgressCase{"total_of_zero", 0, repeat(50, 20), {}},
        ProgressCase{"more_bytes_than_announced",
                     1000,
                     repeat(100, 11),
                     {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}},
        ProgressCase{"above_hundred_follows_the_ten_point_rule", 1000, {1000, 50, 50, 40}, {100, 110}},
        // A wrapping count would come round to exactly 1000 bytes and report 100 %.
        ProgressCase{"count_saturates_near_2_64", 1000, {max_count, 1001}, {max_count / 1000}},
        // A wrapping product would read 49 %.
        ProgressCase{"product_saturates_near_2_64", max_count / 50, {max_count / 50}, {50}},
        ProgressCase{"huge_total_with_saturated_product", max_count, {max_count / 2, max_count / 2 + 1}, {}}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

// Bytes are counted even without a total. The first two pieces reach the largest count exactly;
// the third would pass it and leaves it unchanged.
TEST(ProgressRule, CountsEveryByteAndStopsAtTheLargestCount) {
    ProgressReporter reporter;
    reporter.add_piece(max_count - 1, std::nullopt);
    reporter.add_piece(1, std::nullopt);
    EXPECT_EQ(reporter.downloaded(), max_count);
    reporter.add_piece(max_count, 1000);
    EXPECT_EQ(reporter.downloaded(), max_count);
}

// One pair of operands with the expected result of both operations.
struct ArithmeticCase {
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t sum;
    std::uint64_t product;
};

TEST(SaturatingArithmetic, StopsAtTheLargestValueInsteadOfWrapping) {
    // The rows sit on both sides of the limit. max_count / 100 * 100 still fits, being 15 below
    // max_count, while one more in the first factor passes it. 2^32 * 2^32 is 2^64, one past the
    // largest value, and would wrap to 0.
    const std::vector<ArithmeticCase> cases = {
        {0, 0, 0, 0},
        {7, 6, 13, 42},
        {max_count, 0, max_count, 0},
        {0, max_count, max_count, 0},
        {max_count - 1, 1, max_count, max_count - 1},
        {max_count - 1, 2, max_count, max_count},
        {max_count, max_count, max_count, max_count},
        {max_count / 100, 100, max_count / 100 + 100, max_count / 100 * 100},
        {max_count / 100 + 1, 100, max_count / 100 + 101, max_count},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, (std::uint64_t{1} << 33), max_count},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum);
        EXPECT_EQ(saturating_multiply(c.a, c.b), c.product);
    }
}

}  // namespace
}  // namespace quorvane::updates
