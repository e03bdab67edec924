#pragma once

#include <cstdint>
#include <deque>
#include <quorvane/testing/brotli.hpp>
#include <shell/assets.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

// Builds asset tables from plain contents; owns the compressed bytes the
// table's entries point into, so it must outlive the tables it makes.
class CompressedTable {
public:
    CompressedTable& add(std::string key, std::string_view content);
    CompressedTable& add_raw(std::string key, std::vector<std::uint8_t> compressed);
    shell::AssetTable table() const;

private:
    std::deque<std::vector<std::uint8_t>> storage_;
    std::vector<shell::AssetEntry> entries_;
};

}  // namespace quorvane::testing
