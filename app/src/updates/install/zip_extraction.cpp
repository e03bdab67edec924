/*
 * Unpacks a ZIP archive with libzip in two steps, so that a refused entry is found before anything
 * is written. open_file walks through the entries, turns their names into relative paths through
 * archive_entry_destination and keeps the result in the Handle together with the open archive.
 * unpack_into then works from that list and does not look at the names again. The size limit is
 * applied in both steps, first to the declared sizes and then to the bytes that really come out,
 * since a declared size may be missing or untrue.
 */
#include "updates/install/zip_extraction.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <shell/platform_files.hpp>
#include <span>
#include <string>
#include <vector>

#include "updates/files/file_system_error.hpp"

namespace quorvane::updates {
namespace {

// The file type sits in the top four bits of a 16-bit Unix mode: 0120777 masked with 0170000 gives
// 0120000, a symbolic link, while 0100644 gives 0100000, a regular file.
constexpr std::uint32_t file_type_mask = 0170000;
constexpr std::uint32_t symbolic_link_type = 0120000;
constexpr std::uint32_t directory_type = 0040000;

UpdateError archive_error(std::string text) { return UpdateError{UpdateErrorKind::Archive, std::move(text)}; }

// One checked entry: destination is relative and may be empty only for a directory, which then
// means the target folder itself.
struct Entry {
    zip_uint64_t index = 0;
    std::filesystem::path destination;
    bool directory = false;
    std::optional<std::uint32_t> unix_mode;
};

std::optional<std::uint32_t> unix_mode_of(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return std::nullopt;
    if (system != ZIP_OPSYS_UNIX) return std::nullopt;
    // Entries made on Unix keep their mode in the upper 16 bits: 0x81ED0000 becomes 0x81ED, which
    // is 0100755.
    return attributes >> 16;
}

}  // namespace

// Rebuilds the path component by component: "a//./b/" becomes a/b, while "a/../b" is refused even
// though it would stay inside. A name such as "./" passes with an empty path, which the caller has
// to judge.
std::expected<std::filesystem::path, std::string> archive_entry_destination(std::string_view entry_name) {
    const auto refuse = [&](std::string_view why) {
        return std::unexpected("archive entry `" + std::string(entry_name) + "` " + std::string(why));
    };
    if (entry_name.empty()) return refuse("has no name");
    if (entry_name.find('\\') != std::string_view::npos) return refuse("contains a backslash");
    if (entry_name.find(':') != std::string_view::npos) return refuse("names a drive or stream");
    if (entry_name.front() == '/') return refuse("is an absolute path");

    std::filesystem::path destination;
    for (std::string_view rest = entry_name; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        // Windows drops trailing dots and blanks from a name, so ". ." or
        // "..." can also mean the parent folder there.
        if (component.find_first_not_of(". ") == std::string_view::npos)
            return refuse("leads out of the update folder");
        // Going through char8_t makes the path read the bytes as UTF-8 instead of the Windows code
        // page.
        destination /= std::filesystem::path(std::u8string(component.begin(), component.end()));
    }
    return destination;
}

std::string too_large(std::uint64_t limit) {
    return "archive unpacks to more than " + std::to_string(limit) + " bytes";
}

// Owns the open archive, so an early return from open_file closes it too; zip_discard closes
// without writing anything back.
struct CheckedZipArchive::Handle {
    zip_t* archive = nullptr;
    std::vector<Entry> entries;
    std::uint64_t max_unpacked_bytes = 0;
    std::uint64_t declared_bytes = 0;
    ~Handle() {
        if (archive != nullptr) zip_discard(archive);
    }
};

CheckedZipArchive::CheckedZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here, where Handle is complete, as unique_ptr needs for deleting it. A moved-from
// archive has no handle and may only be assigned to or destroyed.
CheckedZipArchive::~CheckedZipArchive() = default;
CheckedZipArchive::CheckedZipArchive(CheckedZipArchive&&) noexcept = default;
CheckedZipArchive& CheckedZipArchive::operator=(CheckedZipArchive&&) noexcept = default;

std::uint64_t CheckedZipArchive::declared_bytes() const { return handle_->declared_bytes; }

std::expected<CheckedZipArchive, UpdateError> CheckedZipArchive::open_file(const std::filesystem::path& file,
                                                                           std::uint64_t max_unpacked_bytes) {
    zip_error_t error;
    zip_error_init(&error);
    const auto file_name = file.u8string();
    // A length of 0 reads to the end of the file; older libzip releases (the
    // Windows build's) have no name for it yet.
    constexpr zip_int64_t whole_file = 0;
    zip_source_t* source =
        zip_source_file_create(reinterpret_cast<const char*>(file_name.c_str()), 0, whole_file, &error);
    if (source == nullptr) {
        // The text belongs to the error, so it is copied before zip_error_fini frees it.
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(archive_error(std::move(text)));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // libzip takes over the source only when opening succeeds; after a failure it is still
        // ours to free.
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(archive_error(std::move(text)));
    }
    zip_error_fini(&error);
    auto handle = std::make_unique<Handle>();
    handle->archive = archive;
    handle->max_unpacked_bytes = max_unpacked_bytes;
    std::uint64_t declared = 0;

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, 0);
        if (name == nullptr) return std::unexpected(archive_error(zip_strerror(archive)));
        auto destination = archive_entry_destination(name);
        if (!destination) return std::unexpected(archive_error(std::move(destination.error())));

        Entry entry{index, std::move(*destination), std::string_view(name).ends_with('/'),
                    unix_mode_of(archive, index)};
        if (entry.unix_mode && (*entry.unix_mode & file_type_mask) == symbolic_link_type)
            return std::unexpected(archive_error("archive entry `" + std::string(name) +
                                                 "` is a symbolic link, which is not unpacked"));
        if (entry.unix_mode && (*entry.unix_mode & file_type_mask) == directory_type) entry.directory = true;
        if (entry.destination.empty() && !entry.directory)
            return std::unexpected(
                archive_error("archive entry `" + std::string(name) + "` has no file name"));
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            // Capping each size at one above the limit keeps a huge one from wrapping the sum:
            // with a limit of 100, sizes 60 and 2^64 - 1 add up to 60 + 101 = 161 and are refused.
            // An entry without a size adds nothing here and is left to the count in unpack_into.
            declared += std::min<std::uint64_t>(stat.size, max_unpacked_bytes + 1);
            if (declared > max_unpacked_bytes)
                return std::unexpected(archive_error(too_large(max_unpacked_bytes)));
        }
        handle->entries.push_back(std::move(entry));
    }
    handle->declared_bytes = declared;
    return CheckedZipArchive(std::move(handle));
}

// Writes the entries in archive order and returns at the first failure, leaving in place what it
// has written so far.
std::expected<void, UpdateError> CheckedZipArchive::unpack_into(const std::filesystem::path& folder,
                                                                const StopToken& stop) const {
    std::array<std::uint8_t, 64 * 1024> buffer{};
    std::uint64_t unpacked = 0;
    for (const Entry& entry : handle_->entries) {
        const auto target = folder / entry.destination;
        if (entry.directory) {
            if (auto made = shell::platform::create_folders(target); !made)
                return std::unexpected(file_system_error(made.error()));
            continue;
        }
        // An archive need not list a folder before its files, or at all.
        if (auto made = shell::platform::create_folders(target.parent_path()); !made)
            return std::unexpected(file_system_error(made.error()));

        zip_file_t* input = zip_fopen_index(handle_->archive, entry.index, 0);
        if (input == nullptr) return std::unexpected(archive_error(zip_strerror(handle_->archive)));
        const auto close_input = [&] { zip_fclose(input); };

        auto output = shell::platform::OutputFile::create(target);
        if (!output) {
            close_input();
            return std::unexpected(file_system_error(output.error()));
        }
        for (;;) {
            const zip_int64_t read = zip_fread(input, buffer.data(), buffer.size());
            if (read < 0) {
                // The text lives in the open entry, so it is copied before the entry is closed.
                std::string text = zip_file_strerror(input);
                close_input();
                return std::unexpected(archive_error(std::move(text)));
            }
            if (read == 0) break;
            if (stop.stop_requested()) {
                close_input();
                return std::unexpected(stopped_error());
            }
            unpacked += static_cast<std::uint64_t>(read);
            // The count runs over all entries and is checked before the write, so no byte beyond
            // the limit reaches the disk.
            if (unpacked > handle_->max_unpacked_bytes) {
                close_input();
                return std::unexpected(archive_error(too_large(handle_->max_unpacked_bytes)));
            }
            if (auto written = output->write(std::span(buffer.data(), static_cast<std::size_t>(read)));
                !written) {
                close_input();
                return std::unexpected(file_system_error(written.error()));
            }
        }
        close_input();
        // Buffered data may fail to arrive only now, so closing is checked before the file counts
        // as written.
        if (auto closed = output->close(); !closed) return std::unexpected(file_system_error(closed.error()));

#ifndef _WIN32
        // The executable bit of an installer made on Unix has to survive;
        // write access for group and others never does, so nobody else can
        // swap the installer before it runs.
        const std::uint32_t mode =
            entry.unix_mode && (*entry.unix_mode & 0777) != 0 ? *entry.unix_mode & 0755 : 0644;
        // 0100775 becomes 0755 and 0100600 stays 0600; an entry without permission bits, or not
        // made on Unix, gets 0644.
        std::error_code error;
        std::filesystem::permissions(target, static_cast<std::filesystem::perms>(mode), error);
        if (error) return std::unexpected(file_system_error(error));
#endif
    }
    return {};
}

}  // namespace quorvane::updates
