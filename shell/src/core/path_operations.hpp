#pragma once

#include <shell/error.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace shell {

// The base directories a page may ask for by number. The numbers are part of
// the page interface: never renumber, only add.
enum class BaseDirectory : int {
    audio = 1,
    cache = 2,
    config = 3,
    data = 4,
    local_data = 5,
    document = 6,
    download = 7,
    picture = 8,
    public_share = 9,
    video = 10,
    resource = 11,
    temp = 12,
    app_config = 13,
    app_data = 14,  // the per-user data folder, where the stores live
    app_local_data = 15,
    app_cache = 16,
    app_log = 17,
    desktop = 18,
    executable = 19,
    font = 20,
    home = 21,
    runtime = 22,
    template_ = 23,
};
inline constexpr int base_directory_count = 23;

// Where each base directory is on this machine; a directory the system does
// not have stays empty and asking for it is an error.
class PathContext {
public:
    void set(BaseDirectory which, std::filesystem::path where) { paths_[index(which)] = std::move(where); }
    const std::optional<std::filesystem::path>& get(BaseDirectory which) const {
        return paths_[index(which)];
    }

private:
    static std::size_t index(BaseDirectory which) { return static_cast<std::size_t>(which) - 1; }
    std::array<std::optional<std::filesystem::path>, base_directory_count> paths_;
};

// Runs one page operation of the path group ("plugin:path|<operation>").
// These only compute paths; nothing is read or written. Results are strings
// (is_absolute: a bool). Empty paths are errors.
//
//   operation          arguments                               result
//   basename           {"path": "a/b.txt", "ext"?: ".txt"}     "b.txt" ("b" with ext)
//   dirname            {"path": "a/b.txt"}                     "a"; error if there is no parent
//   extname            {"path": "a.tar.gz"}                    "gz"; ".bashrc", "a" → error
//                                                              "path does not have an extension"
//   is_absolute        {"path": "/a"}                          true
//   join               {"paths": ["a", "b", "../c"]}           "a/c" (joined, then normalized)
//   normalize          {"path": "a/./b/../c/"}                 "a/c": "." parts dropped, ".." applied
//   resolve            {"paths": ["a", "/b", "c"]}             "/b/c": absolute, from the working
//                                                              folder; an absolute part restarts
//   resolve_directory  {"directory": 14, "path"?: "x.json"}    the base directory, joined with path
Result<nlohmann::json> run_path_operation(std::string_view operation, const nlohmann::json& args,
                                          const PathContext& context);

}  // namespace shell
