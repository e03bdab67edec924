#pragma once

// Writes real ZIP archives with libzip, entries stored uncompressed,
// including entries no well-behaved archiver would make (names leading
// outside, symbolic links).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::updates::testing {

struct ZipEntry {
    std::string name;
    std::string content;
    std::optional<std::uint32_t> unix_mode;  // full st_mode, file type included
    bool directory = false;

    static ZipEntry file(std::string name, std::string content,
                         std::optional<std::uint32_t> mode = std::nullopt) {
        return {std::move(name), std::move(content), mode, false};
    }
    static ZipEntry folder(std::string name) { return {std::move(name), {}, std::nullopt, true}; }
    static ZipEntry symlink(std::string name, std::string target) {
        return {std::move(name), std::move(target), 0120777, false};
    }
};

std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries);

}  // namespace quorvane::updates::testing
