#pragma once

// Small helpers for tests that work with real files: a private temporary
// folder, whole-file reads and writes, base64 encoding and running commands.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::updates::testing {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string encode_base64(std::string_view text);

std::vector<std::uint8_t> random_bytes(std::size_t count);

// Runs a command through /bin/sh and returns its exit status; the test
// fails when the command could not run at all.
int run_command(const std::string& command);
// Single-quotes a word for /bin/sh.
std::string shell_quote(std::string_view word);

// Names of the entries directly inside a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace quorvane::updates::testing
