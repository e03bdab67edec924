#pragma once

// What turns one payload folder into another, file by file: the files to
// carry (new or changed), the files and folders to remove, and the SHA-256
// of every file the result must hold. A delta installer is built from it.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::release {

using Sha256 = std::array<std::uint8_t, 32>;

struct PayloadFile {
    std::string path;  // relative, '/'-separated
    Sha256 sha256{};
    bool carried = false;  // new or changed: the delta brings it
};

struct PayloadDelta {
    std::vector<PayloadFile> result;           // every file of the new payload, sorted by path
    std::vector<std::string> result_folders;   // every folder of the new payload, sorted
    std::vector<std::string> removed_files;    // in the old payload only
    std::vector<std::string> removed_folders;  // in the old payload only, deepest first
};

// Refuses links, special files and names that an installer script cannot
// carry (double quotes, control characters), so the result is exact.
std::expected<PayloadDelta, std::string> compare_payloads(const std::filesystem::path& old_folder,
                                                          const std::filesystem::path& new_folder);

std::expected<Sha256, std::string> file_sha256(const std::filesystem::path& file);

std::string hex(const Sha256& digest);
// The digest as the installer script reads it back: eight 32-bit words in
// the machine's (little-endian) order, each as eight hex digits.
std::string little_endian_words_hex(const Sha256& digest);

}  // namespace quorvane::release
