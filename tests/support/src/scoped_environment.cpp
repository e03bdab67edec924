#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <quorvane/testing/scoped_environment.hpp>
#include <string_view>

extern char** environ;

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
    // Every "<scheme>_proxy" in any letter case (libcurl and the update
    // service read several spellings), and REQUEST_METHOD, which changes how
    // HTTP_PROXY is read.
    std::vector<std::string> names{"REQUEST_METHOD"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.ends_with("_proxy")) names.push_back(name);
    }
    ScopedEnvironment environment;
    for (const auto& name : names) environment.unset(name);
    return environment;
}

}  // namespace quorvane::testing
