#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

namespace quorvane::updates {

// A file being written, reporting the system's error for every failure so
// that a full disk or a refused folder reaches the user with its reason.
class OutputFile {
public:
    static std::expected<OutputFile, std::error_code> create(const std::filesystem::path& path);

    std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
    // Flushes and closes; a failure here means the data did not arrive.
    std::expected<void, std::error_code> close();

private:
    explicit OutputFile(std::ofstream stream) : stream_(std::move(stream)) {}
    std::ofstream stream_;
};

// Creates or replaces a file with these bytes.
std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes);

}  // namespace quorvane::updates
