#include "compressed_table.hpp"

#include <brotli/encode.h>

#include <stdexcept>
#include <utility>

namespace quorvane::testing {

std::vector<std::uint8_t> brotli_compress(std::string_view data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               out.data())) {
        throw std::runtime_error("Brotli compression failed");
    }
    out.resize(size);
    return out;
}

CompressedTable& CompressedTable::add(std::string key, std::string_view content) {
    return add_raw(std::move(key), brotli_compress(content));
}

CompressedTable& CompressedTable::add_raw(std::string key, std::vector<std::uint8_t> compressed) {
    const auto& stored = storage_.emplace_back(std::move(compressed));
    entries_.push_back({std::move(key), std::span<const std::uint8_t>(stored)});
    return *this;
}

shell::AssetTable CompressedTable::table() const { return shell::AssetTable(entries_); }

}  // namespace quorvane::testing
