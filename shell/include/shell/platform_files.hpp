#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Folder and file operations whose failures reach the user with the
// operating system's own error: its number and wording. The C++ library's
// file functions turn Windows' errors into C library numbers on the way, so
// on Windows these are the system's calls. Errors carry errno on Linux
// (generic category) and GetLastError() on Windows (system category).
namespace shell::platform {

// The system's wording for an error, in UTF-8, without a final line break.
std::string error_text(const std::error_code& error);

// Creates a folder whose name nothing uses yet: true when it made it, false
// when the name is already taken (by a folder or a file), else the error.
std::expected<bool, std::error_code> create_new_folder(const std::filesystem::path& folder);

// Creates a folder and whatever of its parents is missing; an existing
// folder is fine, a file in the way is an error.
std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder);

// The entries directly inside a folder, in the order the file system lists
// them.
std::expected<std::vector<std::filesystem::path>, std::error_code> folder_entries(
    const std::filesystem::path& folder);

// A file being written, reporting the system's error for every failure so
// that a full disk or a refused folder reaches the user with its reason.
class OutputFile {
public:
    // Creates the file, or empties one that exists.
    static std::expected<OutputFile, std::error_code> create(const std::filesystem::path& path);

    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;
    ~OutputFile();

    std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
    // Flushes and closes; a failure here means the data did not arrive.
    std::expected<void, std::error_code> close();

    struct Native;

private:
    explicit OutputFile(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Replaces `file` with one holding `content` so that a crash at any moment
// leaves the old file or the new one, whole: the content goes to a new
// sibling named `file` + `marker` + letters, digits and '-', reaches the
// disk and is renamed over `file`. The folder must exist. On failure, a text
// saying what could not be done, and no temporary sibling is left.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& file,
                                                         std::string_view marker, std::string_view content);

}  // namespace shell::platform
