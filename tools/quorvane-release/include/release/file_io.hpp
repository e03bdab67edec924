#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::release {

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);
std::expected<std::vector<std::uint8_t>, std::string> read_binary_file(const std::filesystem::path& path);

// Fails with the same message a read would give, without reading the file.
std::expected<void, std::string> check_readable_file(const std::filesystem::path& path);

enum class Overwrite { Refuse, Allow };

// Writes through a temporary file in the same folder that is renamed into
// place, so a reader never sees half a file; the file has `mode` from the
// moment it exists, which matters for secret keys.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content, mode_t mode,
                                                       Overwrite overwrite);

}  // namespace quorvane::release
