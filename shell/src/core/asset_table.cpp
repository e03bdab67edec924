/*
 * Turns a request path into a decompressed body and its MIME type. AssetTable::serve lists
 * candidate keys, takes the first that matches an entry, decodes it with brotli_decode and derives
 * the type from the matched key, not from the request. Nothing is cached, so each call searches
 * and decodes again.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <shell/assets.hpp>
#include <utility>

#include "brotli_decode.hpp"

namespace shell {

namespace {

struct MimeByExtension {
    std::string_view extension;
    std::string_view mime_type;
};

constexpr std::array<MimeByExtension, 8> kMimeTypes{{
    {"html", "text/html"},
    {"svg", "image/svg+xml"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"json", "application/json"},
    {"woff2", "font/woff2"},
}};

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

std::string mime_type_for(std::string_view key) {
    // Folders are cut off first so that their dots do not count: "/v1.2/readme" has no extension
    // and gets the fallback type.
    const auto name_start = key.find_last_of('/');
    const std::string_view name = name_start == std::string_view::npos ? key : key.substr(name_start + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        const std::string extension = lower_ascii(name.substr(dot + 1));
        for (const auto& [known, mime] : kMimeTypes) {
            if (extension == known) {
                return std::string(mime);
            }
        }
    }
    return "application/octet-stream";
}

}  // namespace

AssetTable::AssetTable(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {}

Result<ServedAsset> AssetTable::serve(std::string_view request_path) const {
    std::string_view path = request_path;
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }

    // Order decides: "/docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html".
    // An empty path or "/" goes straight to the last, and an unknown path ends there too.
    std::vector<std::string> candidates;
    if (!path.empty()) {
        candidates.emplace_back(path);
        candidates.push_back(std::string(path) + ".html");
        candidates.push_back(std::string(path) + "/index.html");
    }
    candidates.emplace_back("index.html");

    for (const std::string& candidate : candidates) {
        const std::string key = "/" + candidate;
        const auto entry = std::ranges::find(entries_, key, &AssetEntry::key);
        if (entry == entries_.end()) {
            continue;
        }
        auto body = detail::brotli_decode(entry->compressed);
        if (!body) {
            // A matching entry that fails to decode ends the search, so the damage is reported
            // rather than hidden behind index.html.
            return fail("asset " + key + ": " + body.error().message);
        }
        return ServedAsset{std::move(*body), mime_type_for(key)};
    }
    return fail("no asset for \"" + std::string(request_path) + "\" and no index.html to fall back to");
}

}  // namespace shell
