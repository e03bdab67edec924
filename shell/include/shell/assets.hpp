#pragma once

#include <shell/error.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One compiled-in file: its absolute path in the local origin and its
// Brotli-compressed bytes.
struct AssetEntry {
    std::string key;
    std::span<const std::uint8_t> compressed;
};

struct ServedAsset {
    std::string body;       // decompressed bytes
    std::string mime_type;
};

class AssetTable {
public:
    AssetTable() = default;
    explicit AssetTable(std::vector<AssetEntry> entries);

    // Looks a request path up: the path, path + ".html", path + "/index.html",
    // then "index.html". Fails only when even "index.html" is missing.
    Result<ServedAsset> serve(std::string_view request_path) const;

private:
    std::vector<AssetEntry> entries_;
};

}  // namespace shell
