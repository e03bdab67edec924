#ifndef _WIN32

#include <shell/platform_files.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

namespace shell::platform {

namespace {

// The error of the last failed C library call. A stream may fail without the
// C library setting errno (a full buffer that cannot be flushed is still an
// input/output error to the user).
std::error_code last_error() { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()); }

}  // namespace

std::string error_text(const std::error_code& error) { return error.message(); }

std::expected<bool, std::error_code> create_new_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return true;
    if (!error || error == std::errc::file_exists) return false;
    return std::unexpected(error);
}

std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error);
    return {};
}

std::expected<std::vector<std::filesystem::path>, std::error_code> folder_entries(
    const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error) return std::unexpected(error);
    return entries;
}

struct OutputFile::Native {
    std::ofstream stream;
};

OutputFile::OutputFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    // Never write through a link: whatever it points at is not ours to fill.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return std::unexpected(std::error_code(ELOOP, std::generic_category()));
    errno = 0;
    auto native = std::make_unique<Native>();
    native->stream.open(path, std::ios::binary | std::ios::trunc);
    if (!native->stream) return std::unexpected(last_error());
    return OutputFile(std::move(native));
}

std::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
    errno = 0;
    native_->stream.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
    if (!native_->stream) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::close() {
    errno = 0;
    native_->stream.close();
    if (!native_->stream) return std::unexpected(last_error());
    return {};
}

}  // namespace shell::platform

#endif
