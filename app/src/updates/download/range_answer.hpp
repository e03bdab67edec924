#pragma once

// How a server answered a request for the rest of a package, and whether
// the bytes it sends may follow the ones already held.

#include <cstdint>
#include <optional>
#include <string>

#include "updates/download/download_record.hpp"

namespace quorvane::updates {

enum class RangeFit {
    Append,         // exactly the rest of the same package
    RestartInBody,  // the whole package came instead: keep it, from byte 0
    RestartAnew,    // unusable: ask again for the whole package
    NotAnAnswer,    // a failure status, reported as for any request
};

struct RangeVerdict {
    RangeFit fit;
    std::string why;  // for the log when the fit is not Append
};

// `validator` is what the answer carries (ETag, else Last-Modified), if
// anything; a changed one means another package, whatever else it says.
RangeVerdict judge_range_answer(long status, const std::optional<std::string>& content_range,
                                const std::optional<std::string>& validator, const DownloadRecord& record);

// "bytes FIRST-LAST/TOTAL" with all three numbers; nothing otherwise.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};
std::optional<ContentRange> parse_content_range(const std::string& value);

}  // namespace quorvane::updates
