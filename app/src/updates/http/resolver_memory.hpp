#pragma once

// Which DNS-over-HTTPS resolver to ask first, for the life of the process.
// The check and the download are separate requests on worker threads; a
// resolver that a filter silences would otherwise cost its full bound again
// on every one of them. The resolver that answered last goes first; one that
// failed goes to the back of the line for a while, and takes its configured
// place again once that while is over, so it is probed again later.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::updates::http {

class ResolverMemory {
public:
    using Clock = std::chrono::steady_clock;

    explicit ResolverMemory(std::chrono::milliseconds failure_lasts = std::chrono::minutes(5),
                            std::function<Clock::time_point()> now = &Clock::now);

    // The configured resolvers in the order to ask them: the one that last
    // answered, then the others in their configured order, then those that
    // failed recently (still asked when nothing else answers).
    std::vector<std::string> order(const std::vector<std::string>& configured) const;

    void answered(const std::string& resolver);
    void failed(const std::string& resolver);

private:
    bool failed_recently(const std::string& resolver, Clock::time_point now) const;

    std::chrono::milliseconds failure_lasts_;
    std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::optional<std::string> last_answered_;
    std::map<std::string, Clock::time_point> failed_at_;
};

// The one memory every request of this process shares.
ResolverMemory& process_resolver_memory();

}  // namespace quorvane::updates::http
