#pragma once

#include "updates/update_types.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace quorvane::updates {

// Where an archive entry lands below the destination, as a relative path, or
// why it may not be written at all. Entry names that could reach outside the
// destination are refused: absolute names, ".." components, drive letters or
// other colons, backslashes (a separator on Windows) and components made of
// nothing but dots and blanks other than ".".
std::expected<std::filesystem::path, std::string> archive_entry_destination(std::string_view entry_name);

// A ZIP archive read from memory whose every entry has been checked to stay
// inside any folder it is unpacked into.
class CheckedZipArchive {
public:
    // Opens the archive and checks every entry; symbolic links are refused
    // too, so nothing can later redirect a write. The bytes are read in place
    // and must outlive the archive.
    static std::expected<CheckedZipArchive, UpdateError> open(std::span<const std::uint8_t> bytes);

    // Writes every entry below `folder`, restoring the owner, group and
    // other permission bits of entries made on Unix.
    std::expected<void, UpdateError> unpack_into(const std::filesystem::path& folder) const;

    ~CheckedZipArchive();
    CheckedZipArchive(CheckedZipArchive&&) noexcept;
    CheckedZipArchive& operator=(CheckedZipArchive&&) noexcept;

private:
    struct Handle;
    explicit CheckedZipArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvane::updates
