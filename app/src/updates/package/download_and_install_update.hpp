#pragma once

#include "updates/download/package_buffer.hpp"
#include "updates/update_types.hpp"

#include <expected>

namespace quorvane::updates {

// Downloads the offered package, verifies its signature against the
// configured public key and hands over to its installer, ending the process
// with status 0. Returns only with the error that stopped it; nothing is
// written to disk unless the signature holds.
// The first two steps of it: the downloaded package once its signature holds.
std::expected<PackageBuffer, UpdateError> download_verified_package(const AvailableUpdate& update,
                                                                    const ProgressCallback& on_progress,
                                                                    const DownloadFinishedCallback& on_finished);

UpdateError download_and_install_update(const AvailableUpdate& update, const ProgressCallback& on_progress,
                                        const DownloadFinishedCallback& on_finished);

}  // namespace quorvane::updates
