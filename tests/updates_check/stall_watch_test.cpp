/*
 * Feeds StallWatch made-up time points, so no test has to wait. At each step the bytes are counted
 * first and then judged, the order in which they would arrive.
 */
#include "updates/http/stall_watch.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::updates::http {
namespace {

using namespace std::chrono_literals;

// In the drip row 40 + 40 + 10 = 90 bytes is under 100 once the window has passed, so it stalls.
// In the second row the 100 bytes satisfy only the first window; the next begins at 1000 ms and
// stalls at 2000 ms.
TEST(StallWatch, JudgesEachWindowByTheBytesThatArrivedInIt) {
    struct Step {
        std::chrono::milliseconds at;  // since the start
        std::uint64_t bytes;           // arriving just before `at`
        bool stalled;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Window 1000 ms, at least 100 bytes per window.
    const std::vector<Case> cases{
        {"silence is a stall once a whole window passed", {{999ms, 0, false}, {1000ms, 0, true}}},
        {"enough bytes carry into a fresh window",
         {{500ms, 100, false}, {1000ms, 0, false}, {1999ms, 0, false}, {2000ms, 0, true}}},
        {"a drip below the minimum is a stall", {{400ms, 40, false}, {800ms, 40, false}, {1200ms, 10, true}}},
        {"a steady slow line is not", {{1000ms, 100, false}, {2000ms, 100, false}, {3000ms, 150, false}}},
        {"a late burst still counts for its window", {{999ms, 0, false}, {1100ms, 100, false}}},
    };
    // An hour past the clock's zero, so a watch that ignored the given start would already report
    // a stall at 999 ms.
    const auto start = StallWatch::Clock::time_point{} + 1h;
    for (const Case& c : cases) {
        StallWatch watch(1000ms, 100, start);
        for (const Step& step : c.steps) {
            watch.count(step.bytes);
            EXPECT_EQ(watch.stalled(start + step.at), step.stalled) << c.name << " at " << step.at.count();
        }
    }
}

}  // namespace
}  // namespace quorvane::updates::http
