/*
 * Compresses test contents into asset entries, or takes bytes as they are so that damaged data can
 * be stored. Growing a deque at its end never moves its elements, so earlier spans stay valid.
 */
#include "compressed_table.hpp"

#include <utility>

namespace quorvane::testing {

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
