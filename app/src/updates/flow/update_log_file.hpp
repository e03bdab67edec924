#pragma once

// The update records in a file a user can send: rotating (1 MiB, three old
// files kept), level information and up, each line with its time and the
// program's version, addresses stripped of credentials and query strings.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::updates {

inline constexpr std::size_t update_log_file_bytes = 1024 * 1024;
inline constexpr std::size_t update_log_old_files = 3;

// Creates the file's folder (private to the user) and attaches the file to
// the update flow's logger. The error is a short English reason.
std::expected<void, std::string> write_update_log_to(const std::filesystem::path& file,
                                                     std::string_view program_version);

// Where the program keeps the file inside its per-user data folder.
std::filesystem::path update_log_file_in(const std::filesystem::path& data_folder);

}  // namespace quorvane::updates
