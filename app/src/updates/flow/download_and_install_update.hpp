#pragma once

#include <expected>

#include "updates/download/download_to_file.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// Downloads the offered package, verifies its signature against the
// configured public key and hands over to its installer, ending the process
// with status 0. Returns only with the error that stopped it. The package
// is held in a private download folder until its signature holds; nothing
// is run or unpacked before that.
UpdateError download_and_install_update(const AvailableUpdate& update, const DownloadEvents& events);
UpdateError download_and_install_update(const AvailableUpdate& update, const ProgressCallback& on_progress,
                                        const DownloadFinishedCallback& on_finished);

// Removes what a stopped download of this update kept for a later resume.
void discard_update_download(const AvailableUpdate& update);

// Removes the download folders of every version but `offered`, and any
// left untouched for two weeks, so an abandoned download does not stay.
void remove_stale_update_downloads(std::string_view package_name, const std::optional<std::string>& offered);

}  // namespace quorvane::updates
