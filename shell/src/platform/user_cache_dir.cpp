#include <shell/platform.hpp>

namespace shell::platform {
namespace {

// Only absolute values count: a relative one would depend on where the
// program happens to be started.
std::filesystem::path absolute_from_environment(const char* name) {
    const auto value = environment(name);
    if (!value || value->empty()) return {};
    std::filesystem::path path(std::u8string(value->begin(), value->end()));
    if (!path.is_absolute()) return {};
    return path;
}

}  // namespace

std::filesystem::path user_cache_dir() {
#ifdef _WIN32
    return absolute_from_environment("LOCALAPPDATA");
#else
    if (auto cache = absolute_from_environment("XDG_CACHE_HOME"); !cache.empty()) return cache;
    if (auto home = absolute_from_environment("HOME"); !home.empty()) return home / ".cache";
    return {};
#endif
}

}  // namespace shell::platform
