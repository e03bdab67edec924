#include <algorithm>
#include <cstdlib>
#include <quorvane/testing/scoped_environment.hpp>

namespace quorvane::testing {

ScopedEnvironment::~ScopedEnvironment() {
    // Restore in reverse so that a name changed twice ends at its first value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::remember(const std::string& name) {
    const char* current = std::getenv(name.c_str());
    saved_.emplace_back(name, current ? std::optional<std::string>(current) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

ScopedEnvironment ScopedEnvironment::without_proxy_variables() {
    ScopedEnvironment environment;
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
        environment.unset(name);
    }
    return environment;
}

}  // namespace quorvane::testing
