/*
 * Keeps a byte count beside one open file and builds whole operations from native calls that may
 * do only part of the work. Opening takes the count from the file on disk, append writes at that
 * count and moves it forward, and truncate moves it back. Each read and write names its own
 * offset, so nothing here depends on a file position kept by the system.
 */
#include "updates/download/partial_file.hpp"

#include "updates/download/partial_file_native.hpp"

namespace quorvane::updates {

namespace native = partial_file_native;

std::expected<PartialFile, std::error_code> PartialFile::open(const std::filesystem::path& path) {
    bool replaced = false;
    // The first round may remove a foreign entry, and the second then creates the file empty. A
    // foreign entry met in the second round is removed too, but the call gives up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto opened = native::open_own_file(path);
        if (!opened) return std::unexpected(opened.error());
        if (opened->native) return PartialFile(std::move(opened->native), opened->size, replaced);
        if (auto removed = native::remove_entry(path); !removed) return std::unexpected(removed.error());
        replaced = true;
    }
    // Something not ours came back at once: someone is fighting for the name.
    return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
}

std::expected<void, std::error_code> PartialFile::truncate(std::uint64_t size) {
    // A larger size would extend the file with bytes that were never received.
    if (size > size_) return std::unexpected(native::invalid_argument());
    if (auto cut = native::set_length(*native_, size); !cut) return cut;
    size_ = size;
    return {};
}

std::expected<void, std::error_code> PartialFile::append(std::span<const std::uint8_t> bytes) {
    // One write may take less than it was offered: with 10 bytes held and 6 to add, a write of 4
    // moves size_ to 14 and the last 2 go there. After an error size_ still counts the pieces that
    // were written.
    while (!bytes.empty()) {
        const auto written = native::write_some_at(*native_, size_, bytes);
        if (!written) return std::unexpected(written.error());
        size_ += *written;
        bytes = bytes.subspan(*written);
    }
    return {};
}

std::expected<std::size_t, std::error_code> PartialFile::read_at(std::uint64_t offset,
                                                                 std::span<std::uint8_t> buffer) const {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const auto read = native::read_some_at(*native_, offset + total, buffer.subspan(total));
        if (!read) return std::unexpected(read.error());
        if (*read == 0) break;
        total += *read;
    }
    return total;
}

}  // namespace quorvane::updates
