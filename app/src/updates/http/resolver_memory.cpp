#include "updates/http/resolver_memory.hpp"

#include <algorithm>
#include <utility>

namespace quorvane::updates::http {

ResolverMemory::ResolverMemory(std::chrono::milliseconds failure_lasts,
                               std::function<Clock::time_point()> now)
    : failure_lasts_(failure_lasts), now_(std::move(now)) {}

bool ResolverMemory::failed_recently(const std::string& resolver, Clock::time_point now) const {
    const auto failure = failed_at_.find(resolver);
    return failure != failed_at_.end() && now - failure->second < failure_lasts_;
}

std::vector<std::string> ResolverMemory::order(const std::vector<std::string>& configured) const {
    const Clock::time_point now = now_();
    const std::scoped_lock lock(mutex_);
    std::vector<std::string> first;
    std::vector<std::string> later;
    for (const auto& resolver : configured) {
        if (std::ranges::find(first, resolver) != first.end() ||
            std::ranges::find(later, resolver) != later.end())
            continue;
        if (resolver == last_answered_)
            first.insert(first.begin(), resolver);
        else if (failed_recently(resolver, now))
            later.push_back(resolver);
        else
            first.push_back(resolver);
    }
    first.insert(first.end(), later.begin(), later.end());
    return first;
}

void ResolverMemory::answered(const std::string& resolver) {
    const std::scoped_lock lock(mutex_);
    last_answered_ = resolver;
    failed_at_.erase(resolver);
}

void ResolverMemory::failed(const std::string& resolver) {
    const Clock::time_point now = now_();
    const std::scoped_lock lock(mutex_);
    if (last_answered_ == resolver) last_answered_.reset();
    failed_at_[resolver] = now;
}

ResolverMemory& process_resolver_memory() {
    static ResolverMemory memory;
    return memory;
}

}  // namespace quorvane::updates::http
