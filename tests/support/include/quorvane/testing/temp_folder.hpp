#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A fresh private folder under the system temp folder, removed with
// everything in it, even entries a test left without write permission.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

namespace quorvane::testing {
using ::TempFolder;
}  // namespace quorvane::testing
