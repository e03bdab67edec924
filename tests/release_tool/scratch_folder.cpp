/*
 * Resolves each name against the temporary folder's path and leaves the whole-file work to the
 * shared testing helpers; writing also returns the full path.
 */
#include "scratch_folder.hpp"

#include <quorvane/testing/files.hpp>

namespace quorvane::release::testing {

std::filesystem::path ScratchFolder::write(std::string_view name, std::string_view content) const {
    const auto file = path() / name;
    quorvane::testing::write_file(file, content);
    return file;
}

std::string ScratchFolder::read(std::string_view name) const {
    return quorvane::testing::read_file(path() / name);
}

}  // namespace quorvane::release::testing
