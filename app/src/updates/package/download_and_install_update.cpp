/*
 * Runs an update from download to installer, with the signature check in between.
 * download_verified_package hands out a package only once its signature holds, and
 * download_and_install_update passes that package on to launch_update_installer. The first error
 * ends the run and is returned.
 */
#include "updates/package/download_and_install_update.hpp"

#include "updates/download/download_update_package.hpp"
#include "updates/package/launch_update_installer.hpp"
#include "updates/package/verify_update_signature.hpp"

#include <optional>

namespace quorvane::updates {

std::expected<PackageBuffer, UpdateError> download_verified_package(const AvailableUpdate& update,
                                                                    const ProgressCallback& on_progress,
                                                                    const DownloadFinishedCallback& on_finished) {
    // A prehashed signature covers a hash of the package, so the digest is set up before the
    // download and handed to it; otherwise the download gets a null pointer and the check an empty
    // hash.
    std::optional<PackageDigest> digest;
    if (is_prehashed_signature(update.signature)) digest.emplace();
    auto package = download_update_package(update, on_progress, on_finished, digest ? &*digest : nullptr);
    if (!package) return std::unexpected(package.error());
    std::optional<PackageHash> hash;
    // Finished only after a successful download, since a failed one has already returned above.
    if (digest) hash = digest->finish();
    if (auto verified = verify_update_signature(*package, update.signature, update.pubkey, hash); !verified)
        return std::unexpected(verified.error());
    return package;
}

UpdateError download_and_install_update(const AvailableUpdate& update, const ProgressCallback& on_progress,
                                        const DownloadFinishedCallback& on_finished) {
    const auto package = download_verified_package(update, on_progress, on_finished);
    if (!package) return package.error();
    // A cancel that came while the signature was checked still stops the
    // installation: nothing has been written yet.
    if (update.http.cancelled && update.http.cancelled())
        return UpdateError{UpdateErrorKind::Cancelled, "update download cancelled"};
    return launch_update_installer(update, *package);
}

}  // namespace quorvane::updates
