#pragma once

// Sets or removes environment variables for the lifetime of the guard and
// restores the previous values afterwards. Not thread-safe: use it where no
// other thread reads the environment (a test's own thread, between requests).
//
//   ScopedEnvironment env = ScopedEnvironment::without_proxy_variables();
//   env.set("HTTP_PROXY", proxy.origin());

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(ScopedEnvironment&& other) noexcept : saved_(std::exchange(other.saved_, {})) {}
    ScopedEnvironment& operator=(ScopedEnvironment&&) = delete;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

    // Clears every variable whose name ends in "_proxy" (any letter case)
    // and REQUEST_METHOD, so a developer's or CI's proxy settings cannot
    // divert loopback test traffic. The end-to-end and Wine scripts apply
    // the same rule.
    static ScopedEnvironment without_proxy_variables();

private:
    void remember(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quorvane::testing
