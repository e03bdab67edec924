// When the window gives up a navigation that has not answered: only one to a
// remote address that has committed nothing by the end of the bound; and
// while it shows that it is connecting: as long as such a navigation waits.

#include "core/navigation_timeout.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using shell::detail::CommittedDocument;
using shell::detail::NavigationTimeout;
using Target = NavigationTimeout::Target;

// Documents as the window reads them from the session history.
constexpr CommittedDocument kSplash{1, 1'000};
constexpr CommittedDocument kServicePage{2, 5'000};
constexpr CommittedDocument kServiceReloaded{2, 9'000};
constexpr CommittedDocument kErrorPage{2, 7'000};
// An entry added with the same newest stamp (an older entry restamped earlier).
constexpr CommittedDocument kSplashAndOneMore{2, 1'000};

struct Step {
    enum class Kind { start, finish, expire, look } kind;
    Target target = Target::remote;  // for start
    CommittedDocument shown;         // for start, expire and look
    bool given_up = false;           // for expire and look: what it must answer
};

Step start(Target target, CommittedDocument shown) { return {Step::Kind::start, target, shown, false}; }
Step finish() { return {Step::Kind::finish, Target::remote, {}, false}; }
Step expire(CommittedDocument shown, bool given_up) {
    return {Step::Kind::expire, Target::remote, shown, given_up};
}
// Whether the navigation is still waiting for its answer, asked on the way.
Step look(CommittedDocument shown, bool awaiting) {
    return {Step::Kind::look, Target::remote, shown, awaiting};
}

struct TimeoutCase {
    const char* what;
    std::vector<Step> steps;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.what; }

class Timeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(Timeout, GivesUpOnlyWhatNeverAnswered) {
    NavigationTimeout timeout;
    int index = 0;
    for (const auto& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Kind::start:
                timeout.started(step.target, step.shown);
                break;
            case Step::Kind::finish:
                timeout.finished();
                break;
            case Step::Kind::expire:
                EXPECT_EQ(timeout.expired(step.shown), step.given_up) << "at step " << index;
                EXPECT_FALSE(timeout.waiting()) << "still waiting after the bound, at step " << index;
                break;
            case Step::Kind::look:
                EXPECT_EQ(timeout.awaiting_answer(step.shown), step.given_up) << "at step " << index;
                break;
        }
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Timeout,
    ::testing::Values(
        TimeoutCase{"a service that never answers is given up",
                    {start(Target::remote, kSplash), expire(kSplash, true)}},
        TimeoutCase{
            "committed but still loading its resources: never replaced",
            {start(Target::remote, kSplash), expire(kServicePage, false), expire(kServicePage, false)}},
        TimeoutCase{"a reload that committed the same address is not given up",
                    {start(Target::remote, kServicePage), expire(kServiceReloaded, false)}},
        TimeoutCase{"a new entry counts even if no stamp is newer",
                    {start(Target::remote, kSplash), expire(kSplashAndOneMore, false)}},
        TimeoutCase{"a navigation that finished is not given up afterwards",
                    {start(Target::remote, kSplash), finish(), expire(kSplash, false)}},
        TimeoutCase{"a failed one neither (its own error page handles it)",
                    {start(Target::remote, kServicePage), finish(), expire(kServicePage, false)}},
        TimeoutCase{"the local splash page is never timed",
                    {start(Target::local, kErrorPage), expire(kErrorPage, false)}},
        TimeoutCase{"our own page, shown after a time-out, is never timed",
                    {start(Target::remote, kSplash), expire(kSplash, true), start(Target::local, kSplash),
                     expire(kSplash, false)}},
        TimeoutCase{"a local page asked for while the service is pending ends the wait",
                    {start(Target::remote, kSplash), start(Target::local, kSplash), expire(kSplash, false)}},
        TimeoutCase{"a bound that passes with nothing started gives up nothing", {expire(kSplash, false)}},
        TimeoutCase{"the bound gives up a navigation once",
                    {start(Target::remote, kSplash), expire(kSplash, true), expire(kSplash, false)}},
        TimeoutCase{"a retry that stalls again is given up again",
                    {start(Target::remote, kSplash), expire(kSplash, true), start(Target::local, kSplash),
                     finish(), start(Target::remote, kErrorPage), expire(kErrorPage, true)}},
        TimeoutCase{"a retry that is answered is kept",
                    {start(Target::remote, kErrorPage), expire(kServicePage, false)}},
        TimeoutCase{"a later navigation is judged against what it left, not what the first one left",
                    {start(Target::remote, kSplash), start(Target::remote, kServicePage),
                     expire(kServicePage, true)}},
        TimeoutCase{"a later navigation from a page that then commits is kept",
                    {start(Target::remote, kSplash), start(Target::remote, kServicePage),
                     expire(kServiceReloaded, false)}},
        TimeoutCase{"looking while nothing answered neither ends nor restarts the wait",
                    {start(Target::remote, kSplash), look(kSplash, true), look(kSplash, true),
                     expire(kSplash, true), look(kSplash, false)}},
        TimeoutCase{"a commit ends the connecting, though the page still loads",
                    {start(Target::remote, kSplash), look(kSplash, true), look(kServicePage, false),
                     expire(kServicePage, false)}},
        TimeoutCase{"a local page, a finished and an unstarted navigation are not connecting",
                    {look(kSplash, false), start(Target::local, kSplash), look(kSplash, false),
                     start(Target::remote, kSplash), finish(), look(kSplash, false)}}));

}  // namespace
