/*
 * Writes bytes to a file through a binary stream and reports a failed stream as a std::error_code.
 * A file is created, written any number of times and then closed. Because the stream buffers, an
 * error such as a full disk may show only at the close, so a good write alone proves nothing.
 */
#include "updates/package/output_file.hpp"

#include "updates/package/file_system_error.hpp"

#include <cerrno>

namespace quorvane::updates {

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    // Cleared so that a value left in errno by an earlier call cannot pass for the reason this one
    // failed.
    errno = 0;
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) return std::unexpected(last_system_error());
    return OutputFile(std::move(stream));
}

std::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
    errno = 0;
    stream_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!stream_) return std::unexpected(last_system_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::close() {
    errno = 0;
    stream_.close();
    if (!stream_) return std::unexpected(last_system_error());
    return {};
}

std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
    auto file = OutputFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->close();
}

}  // namespace quorvane::updates
