#pragma once

// Whole-file reads and writes for tests. A file that cannot be read or
// written throws: the test then fails where the fault is, not later.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
// Creates or replaces the file with exactly these bytes.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace quorvane::testing
