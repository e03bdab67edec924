#pragma once

// Downloads the package an AvailableUpdate names, reporting each received
// piece before it is kept, and the end of the body once. Given a digest, it
// also feeds each kept piece to it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "updates/download/package_buffer.hpp"
#include "updates/download/package_digest.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

std::expected<PackageBuffer, UpdateError> download_update_package(
    const AvailableUpdate& update, const ProgressCallback& on_progress,
    const DownloadFinishedCallback& on_finished, PackageDigest* digest = nullptr);

// The announced total length: a Content-Length value of visible ASCII that
// reads as a decimal unsigned 64-bit number (one leading '+' allowed);
// anything else announces nothing.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace quorvane::updates
