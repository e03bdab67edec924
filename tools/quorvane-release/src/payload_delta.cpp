/*
 * Compares two payload folders and reports what has to change to turn the old one into the new
 * one. Each folder is first walked into sorted relative paths. Each file of the new folder is then
 * hashed, and its old counterpart too when there is one, to decide whether it must be carried.
 * Paths found only in the old folder become the removals. The first error ends the comparison, so
 * no partial delta is returned.
 */
#include "release/payload_delta.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "sodium_ready.hpp"

namespace quorvane::release {

namespace fs = std::filesystem;

namespace {

// Both containers hold paths relative to the payload root with forward slashes, so the listings of
// two different folders can be compared directly.
struct Listing {
    std::map<std::string, fs::path> files;
    std::set<std::string> folders;
};

// The lambda takes unsigned char so that UTF-8 bytes from 0x80 up do not turn negative and count
// as below 0x20.
bool carriable_name(const std::string& path) {
    return std::none_of(path.begin(), path.end(),
                        [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c == 0x7f; });
}

std::expected<Listing, std::string> list_payload(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::unexpected(folder.string() + " is not a folder");
    Listing listing;
    fs::recursive_directory_iterator it(folder, error);
    // A failed increment sets error and ends the loop; the check after the loop tells that apart
    // from a finished walk.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        if (!carriable_name(relative))
            return std::unexpected(it->path().string() + ": the name cannot be carried by an installer");
        // symlink_status describes the entry itself; following the link here would hide that it is
        // one.
        const auto status = it->symlink_status();
        if (fs::is_symlink(status)) return std::unexpected(it->path().string() + " is a link");
        if (fs::is_directory(status)) {
            listing.folders.insert(relative);
        } else if (fs::is_regular_file(status)) {
            listing.files.emplace(relative, it->path());
        } else {
            return std::unexpected(it->path().string() + " is not a file or folder");
        }
    }
    if (error) return std::unexpected("cannot list " + folder.string() + ": " + error.message());
    return listing;
}

}  // namespace

std::expected<Sha256, std::string> file_sha256(const fs::path& file) {
    require_sodium();
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + file.string());
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        // The last read usually comes up short and sets the fail bit, yet its gcount bytes still
        // belong to the digest.
        if (got > 0)
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
    }
    if (in.bad()) return std::unexpected("cannot read " + file.string());
    Sha256 digest;
    crypto_hash_sha256_final(&state, digest.data());
    return digest;
}

std::string hex(const Sha256& digest) {
    std::string text;
    char byte[3];
    for (const std::uint8_t value : digest) {
        std::snprintf(byte, sizeof byte, "%02x", value);
        text += byte;
    }
    return text;
}

std::string little_endian_words_hex(const Sha256& digest) {
    std::string text;
    char word[9];
    // Each group of four bytes is read with its first byte lowest: 01 02 03 04 becomes 0x04030201
    // and is written as "04030201", where hex() gives "01020304". The top byte is widened before
    // the shift so that a value from 0x80 up does not reach the sign bit of int.
    for (std::size_t i = 0; i < digest.size(); i += 4) {
        const std::uint32_t value = digest[i] | (digest[i + 1] << 8) | (digest[i + 2] << 16) |
                                    (static_cast<std::uint32_t>(digest[i + 3]) << 24);
        std::snprintf(word, sizeof word, "%08x", value);
        text += word;
    }
    return text;
}

std::expected<PayloadDelta, std::string> compare_payloads(const fs::path& old_folder,
                                                          const fs::path& new_folder) {
    auto old_listing = list_payload(old_folder);
    if (!old_listing) return std::unexpected(old_listing.error());
    auto new_listing = list_payload(new_folder);
    if (!new_listing) return std::unexpected(new_listing.error());

    PayloadDelta delta;
    for (const auto& [path, file] : new_listing->files) {
        auto digest = file_sha256(file);
        if (!digest) return std::unexpected(digest.error());
        bool carried = true;
        if (const auto old = old_listing->files.find(path); old != old_listing->files.end()) {
            auto old_digest = file_sha256(old->second);
            if (!old_digest) return std::unexpected(old_digest.error());
            carried = *old_digest != *digest;
        }
        delta.result.push_back({path, *digest, carried});
    }
    delta.result_folders.assign(new_listing->folders.begin(), new_listing->folders.end());
    // Files and folders are compared separately, so a path that changed from one kind to the other
    // is listed as a removal of its old kind.
    for (const auto& [path, file] : old_listing->files)
        if (!new_listing->files.contains(path)) delta.removed_files.push_back(path);
    for (const std::string& folder : old_listing->folders)
        if (!new_listing->folders.contains(folder)) delta.removed_folders.push_back(folder);
    // Deeper folders first, so each is empty when its turn comes.
    std::sort(delta.removed_folders.begin(), delta.removed_folders.end(), std::greater<>());
    return delta;
}

}  // namespace quorvane::release
