#pragma once

#include <expected>

#include "updates/download/download_to_file.hpp"
#include "updates/flow/update_delivery.hpp"
#include "updates/stop_token.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// Downloads the offered package, verifies its signature against the
// configured public key, prepares its installer, records the hand-off the
// plan describes and hands over to the installer, ending the process with
// status 0. Returns only with the error that stopped it. The package is
// held in a private download folder until its signature holds; nothing is
// run or unpacked before that. `stop` is asked by every step; once
// `update.claim_hand_off` has said yes, nothing stops the hand-off.
UpdateError download_and_install_update(const AvailableUpdate& update, const DownloadEvents& events,
                                        const StopToken& stop, const HandOffPlan& plan);

// Removes what a stopped download of this update kept for a later resume.
void discard_update_download(const AvailableUpdate& update);

// Removes the download folders of every version but `offered`, and any
// left untouched for two weeks, so an abandoned download does not stay.
void remove_stale_update_downloads(std::string_view package_name, const std::optional<std::string>& offered);

}  // namespace quorvane::updates
