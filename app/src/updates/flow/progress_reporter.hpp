#pragma once

#include <cstdint>
#include <optional>

namespace quorvane::updates {

// Counts near 2^64 must not wrap around into a small, misleading percentage.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);
std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b);

// Decides which download pieces deserve a progress record: the first at 10 %
// or more, then steps of at least 10 points, and every piece that lands on
// exactly 100 %. Keeps a package arriving in thousands of pieces down to
// about a dozen records.
class ProgressReporter {
public:
    // Counts the piece; returns the percentage to report, if any. Without a
    // usable total (none or 0) nothing is ever reported.
    std::optional<std::uint64_t> add_piece(std::uint64_t piece_length, std::optional<std::uint64_t> total);

    // The download goes on from `downloaded` bytes (a resume), or starts
    // again from 0, when the next report comes at 10 % again.
    void restart_at(std::uint64_t downloaded);

    std::uint64_t downloaded() const { return downloaded_; }

private:
    std::uint64_t downloaded_ = 0;
    std::uint64_t last_reported_ = 0;
};

}  // namespace quorvane::updates
