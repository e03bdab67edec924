// The order in which resolvers are asked, as answers and failures come in
// and as time passes, on a clock the test moves.

#include "updates/http/resolver_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quorvane::updates::http::ResolverMemory;
using Clock = ResolverMemory::Clock;
using List = std::vector<std::string>;

// One entry of the script below: act reports to the memory or moves the clock, and expected is the
// order right after it. Entries share one memory and one clock, so each builds on those before it
// and their sequence matters.
struct Step {
    std::string what;
    std::function<void(ResolverMemory&, Clock::time_point&)> act;
    List expected;
};

// Failures are stamped with the clock's time: a fails at 0 s, is still last at 299 s, and is back
// in its configured place at exactly 300 s, so the bound itself counts as expired. Later, b and c
// have both failed, and they keep their configured order behind a.
TEST(ResolverMemory, OrdersTheLastAnsweringFirstAndFailuresLastUntilTheirTimeIsUp) {
    const List configured{"a", "b", "c"};
    const std::vector<Step> steps{
        {"nothing known yet", [](auto&, auto&) {}, {"a", "b", "c"}},
        {"a fails", [](auto& m, auto&) { m.failed("a"); }, {"b", "c", "a"}},
        {"a second short of the failure's time", [](auto&, auto& now) { now += 5min - 1s; }, {"b", "c", "a"}},
        {"its time is up: probed again in its place", [](auto&, auto& now) { now += 1s; }, {"a", "b", "c"}},
        {"c answers", [](auto& m, auto&) { m.answered("c"); }, {"c", "a", "b"}},
        {"b fails", [](auto& m, auto&) { m.failed("b"); }, {"c", "a", "b"}},
        {"c fails: no longer first", [](auto& m, auto&) { m.failed("c"); }, {"a", "b", "c"}},
        {"a fails: every one failed, asked in the configured order",
         [](auto& m, auto&) { m.failed("a"); },
         {"a", "b", "c"}},
        {"b answers", [](auto& m, auto&) { m.answered("b"); }, {"b", "a", "c"}},
        {"an answer from a resolver not in the list puts none first",
         [](auto& m, auto&) { m.answered("elsewhere"); },
         {"b", "a", "c"}},
    };
    // The memory reads this variable through the lambda's reference, so a step that adds to it
    // moves the memory's clock. It has to be declared before the memory that refers to it.
    Clock::time_point now{};
    ResolverMemory memory(5min, [&now] { return now; });
    for (const Step& step : steps) {
        step.act(memory, now);
        EXPECT_EQ(memory.order(configured), step.expected) << step.what;
    }
}

// The answer puts b first, and the repeated names collapse to b, a. With an empty list the
// remembered b is not added.
TEST(ResolverMemory, AListWithRepeatsAsksEachResolverOnce) {
    ResolverMemory memory;
    memory.answered("b");
    EXPECT_EQ(memory.order({"a", "b", "a", "b"}), (List{"b", "a"}));
    EXPECT_EQ(memory.order({}), List{});
}

// The check and the download run on worker threads; a crash or a torn
// order would show here (and under a thread sanitizer, a race).
TEST(ResolverMemory, ManyThreadsAnsweringAndFailingAlwaysSeeEveryResolverOnce) {
    ResolverMemory memory;
    const List configured{"a", "b", "c", "d"};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Stepping by 4 for the name and by 3 for the outcome makes every resolver both
                // fail and answer: thread 0 fails a at i = 0, and answers for it at i = 4.
                const std::string& resolver = configured[static_cast<std::size_t>((i + t) % 4)];
                if ((i + t) % 3 == 0)
                    memory.failed(resolver);
                else
                    memory.answered(resolver);
                List order = memory.order(configured);
                // Which order comes out depends on how the threads interleave, so only the content
                // is compared. The configured list is already sorted, so equality means each name
                // is there exactly once.
                std::ranges::sort(order);
                if (order != configured) ++torn;
            }
        });
    }
    // Joining comes before the count is read, and before the locals the threads hold by reference
    // go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
