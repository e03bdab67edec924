/*
 * Joins a relative path to a data folder after checks on its text alone; the file need not exist.
 */
#include "core/data_folder_path.hpp"

#include <algorithm>
#include <string>

namespace shell {
namespace fs = std::filesystem;

Result<fs::path> file_in_data_folder(const fs::path& folder, std::string_view relative_path,
                                     std::string_view what) {
    const std::string noun(what);
    if (relative_path.empty()) return fail(noun + " must not be empty");
    if (relative_path.find('\0') != std::string_view::npos) return fail(noun + " must not contain NUL");

    // char8_t makes the path constructor read the bytes as UTF-8 on every platform.
    const std::u8string text(relative_path.begin(), relative_path.end());
    const fs::path path(text);
    if (path.has_root_name() || path.has_root_directory())
        return fail(noun + " must be relative to the data folder");
    // This must precede normalising, which would fold "a/../b" into "b".
    if (std::ranges::any_of(path, [](const fs::path& part) { return part == ".."; }))
        return fail(noun + " must not contain \"..\"");

    const fs::path normal = path.lexically_normal();
    // "a/" has no filename after normalising, so it is refused like ".".
    if (!normal.has_filename() || normal == ".") return fail(noun + " must name a file");
    return folder / normal;
}

}  // namespace shell
