#pragma once

// What the partial file needs of the operating system; the rest of it is
// the same everywhere.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

#include "updates/download/partial_file.hpp"

namespace quorvane::updates::partial_file_native {

struct OpenedFile {
    std::unique_ptr<Native, Closer> native;  // empty when the name holds something not ours
    std::uint64_t size = 0;
};

// Opens or creates the file without following a link; an empty `native`
// when the name holds anything but a regular file of ours with one name.
std::expected<OpenedFile, std::error_code> open_own_file(const std::filesystem::path& path);
// Removes what the name holds, never what a link points at.
std::expected<void, std::error_code> remove_entry(const std::filesystem::path& path);

std::expected<void, std::error_code> set_length(Native& native, std::uint64_t size);
// At least one byte unless the error says why not.
std::expected<std::size_t, std::error_code> write_some_at(Native& native, std::uint64_t offset,
                                                          std::span<const std::uint8_t> bytes);
// Zero at the end of the file.
std::expected<std::size_t, std::error_code> read_some_at(const Native& native, std::uint64_t offset,
                                                         std::span<std::uint8_t> buffer);
// The error for a request the file cannot meet.
std::error_code invalid_argument();

}  // namespace quorvane::updates::partial_file_native
