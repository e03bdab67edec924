/*
 * Builds an archive from a list of entries in a temporary folder and returns the file's bytes.
 * Entries are added in the order given, then closing the archive writes the file, which is read
 * back last. A step that libzip refuses ends in an exception with the entry's name or libzip's
 * message.
 */
#include "zip_builder.hpp"

#include <zip.h>

#include <stdexcept>

#include "test_files.hpp"

namespace quorvane::updates::testing {

std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    const auto path = dir / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (entry.directory) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the buffer when the archive is closed; the entries
            // outlive that.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            // With the overwrite flag, a later file of the same name replaces the earlier one
            // instead of failing.
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // libzip takes over the source only when the add succeeds; after a failed add it still
            // belongs to the caller.
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) throw std::runtime_error("cannot add " + entry.name + ": " + zip_strerror(archive));
        // Stored as they are, so tests can find and damage an entry's bytes.
        if (!entry.directory &&
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
            throw std::runtime_error("cannot store " + entry.name);
        // Unix keeps st_mode in the upper 16 bits of the external attributes: a symlink's 0120777
        // is 0xA1FF and is stored as 0xA1FF0000. Entries without a mode keep libzip's default.
        if (entry.unix_mode && zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                                ZIP_OPSYS_UNIX, *entry.unix_mode << 16) != 0)
            throw std::runtime_error("cannot set attributes of " + entry.name);
    }
    // Up to here the entries are only queued; the contents are read and the file is written by
    // this call, so reading the path earlier would miss them.
    if (zip_close(archive) != 0)
        throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(archive));
    return read_bytes(path);
}

}  // namespace quorvane::updates::testing
