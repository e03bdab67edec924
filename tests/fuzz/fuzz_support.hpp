#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace quorvane::fuzzing {

// A property that must hold for every input; a finding when it does not.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz oracle failed: %s\n", what);
        std::abort();
    }
}

// Splits the input at its first `count - 1` newlines into `count` parts.
inline std::vector<std::string_view> split_lines(std::string_view input, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const auto end = input.find('\n');
        if (end == std::string_view::npos) break;
        parts.push_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    parts.push_back(input);
    while (parts.size() < count) parts.emplace_back();
    return parts;
}

// A folder for this process, made once: "<tmp>/quorvane-fuzz-<pid>/<name>".
// Removed when the process exits normally.
inline std::filesystem::path scratch_folder(const std::string& name) {
    static const auto root = [] {
        const auto path = std::filesystem::temp_directory_path() / ("quorvane-fuzz-" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / ("quorvane-fuzz-" + std::to_string(::getpid())), ignored);
        });
        return path;
    }();
    const auto folder = root / name;
    std::filesystem::create_directories(folder);
    return folder;
}

// Every entry below `outer` other than `inside` and what is below it; a
// symbolic link anywhere counts too.
inline std::vector<std::filesystem::path> entries_outside(const std::filesystem::path& outer,
                                                          const std::filesystem::path& inside) {
    std::vector<std::filesystem::path> outside;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(outer, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const auto& path = it->path();
        const auto relative = path.lexically_relative(inside);
        const bool below = !relative.empty() && *relative.begin() != "..";
        if ((!below && path != inside) || it->is_symlink()) outside.push_back(path);
    }
    return outside;
}

}  // namespace quorvane::fuzzing
