/*
 * Writes a whole byte span to a path by chaining OutputFile's create, write and close; the first
 * step that fails ends the chain and supplies the error.
 */
#include <shell/platform_files.hpp>

namespace shell::platform {

std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
    auto file = OutputFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->close();
}

}  // namespace shell::platform
