#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "updates/stop_token.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// Where an archive entry lands below the destination, as a relative path, or
// why it may not be written at all. Entry names that could reach outside the
// destination are refused: absolute names, ".." components, drive letters or
// other colons, backslashes (a separator on Windows) and components made of
// nothing but dots and blanks other than ".".
std::expected<std::filesystem::path, std::string> archive_entry_destination(std::string_view entry_name);

// What an archive may unpack to in all: a small archive must not fill the
// disk (a ZIP of 1 MB can hold gigabytes of zeros).
inline constexpr std::uint64_t unpacked_bytes_limit = 1ull << 30;

// A ZIP archive on disk whose every entry has been checked to stay inside
// any folder it is unpacked into.
class CheckedZipArchive {
public:
    // Opens the archive and checks every entry; symbolic links are refused
    // too, so nothing can later redirect a write, and so is an archive whose
    // entries declare more than max_unpacked_bytes in all. The file is read
    // in place and must stay unchanged while the archive is open.
    static std::expected<CheckedZipArchive, UpdateError> open_file(
        const std::filesystem::path& file, std::uint64_t max_unpacked_bytes = unpacked_bytes_limit);

    // What the entries say they unpack to, in all.
    std::uint64_t declared_bytes() const;

    // Writes every entry below `folder`, keeping the owner's permission bits
    // of entries made on Unix and the read and execute bits of the rest:
    // nothing unpacked is writable by group or others. Stops when more than
    // the limit has come out, whatever the entries declared.
    // `stop` is asked between pieces of the output and ends the unpacking
    // with a Cancelled error.
    std::expected<void, UpdateError> unpack_into(const std::filesystem::path& folder,
                                                 const StopToken& stop = {}) const;

    ~CheckedZipArchive();
    CheckedZipArchive(CheckedZipArchive&&) noexcept;
    CheckedZipArchive& operator=(CheckedZipArchive&&) noexcept;

private:
    struct Handle;
    explicit CheckedZipArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvane::updates
