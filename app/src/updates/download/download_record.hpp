#pragma once

// What the next attempt needs to resume a download: kept beside the partial
// file and rewritten as bytes arrive. Whatever it says is checked before it
// is trusted, against the partial file and against the server's answer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "updates/signature/package_digest.hpp"

namespace quorvane::updates {

struct DownloadRecord {
    std::string url;
    // The server's ETag, else its Last-Modified: sent as If-Range, so a
    // changed package comes back whole instead of spliced.
    std::string validator;
    std::optional<std::uint64_t> length;  // as the server announced it
    std::uint64_t held = 0;               // bytes at the start of the partial file
    PackageHash held_hash{};              // BLAKE2b-512 of those bytes

    friend bool operator==(const DownloadRecord&, const DownloadRecord&) = default;
};

// Nothing when the file is missing, is not a regular file (a link is never
// followed) or is not a record this program wrote.
std::optional<DownloadRecord> read_download_record(const std::filesystem::path& file);
// Replaces the record as a whole (a new file, flushed, renamed over the
// old), so a crash leaves the old record or the new one. False when it
// could not.
bool write_download_record(const std::filesystem::path& file, const DownloadRecord& record);

// The hash as the record writes it: lower-case hex.
std::string package_hash_hex(const PackageHash& hash);

}  // namespace quorvane::updates
