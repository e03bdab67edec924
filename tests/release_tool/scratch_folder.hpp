#pragma once

#include <filesystem>
#include <quorvane/testing/temp_folder.hpp>
#include <string>
#include <string_view>

namespace quorvane::release::testing {

// A private temporary folder with whole-file access by name.
class ScratchFolder : public ::TempFolder {
public:
    std::filesystem::path write(std::string_view name, std::string_view content) const;
    std::string read(std::string_view name) const;
};

}  // namespace quorvane::release::testing
