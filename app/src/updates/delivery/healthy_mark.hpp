#pragma once

// A version proves it can start by writing its own version into a small
// file once its main window has shown its first page. The installer that
// started it waits for that file; without it, the installer puts the
// previous version back. Plain text, one line, so that an installer script
// reads it without a JSON reader.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::updates {

std::filesystem::path healthy_mark_file(const std::filesystem::path& state_folder);

// Replaces the file whole: the installer never sees half a version.
std::expected<void, std::string> write_healthy_mark(const std::filesystem::path& state_folder,
                                                    std::string_view version);

}  // namespace quorvane::updates
