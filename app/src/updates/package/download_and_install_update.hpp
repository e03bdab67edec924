#pragma once

#include "updates/update_types.hpp"

namespace quorvane::updates {

// Downloads the offered package, verifies its signature against the
// configured public key and hands over to its installer, ending the process
// with status 0. Returns only with the error that stopped it; nothing is
// written to disk unless the signature holds.
UpdateError download_and_install_update(const AvailableUpdate& update, const ProgressCallback& on_progress,
                                        const DownloadFinishedCallback& on_finished);

}  // namespace quorvane::updates
