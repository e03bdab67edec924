#include "updates/package/download_and_install_update.hpp"

#include "updates/download/download_update_package.hpp"
#include "updates/package/launch_update_installer.hpp"
#include "updates/package/verify_update_signature.hpp"

namespace quorvane::updates {

UpdateError download_and_install_update(const AvailableUpdate& update, const ProgressCallback& on_progress,
                                        const DownloadFinishedCallback& on_finished) {
    const auto package = download_update_package(update, on_progress, on_finished);
    if (!package) return package.error();
    if (auto verified = verify_update_signature(*package, update.signature, update.pubkey); !verified)
        return verified.error();
    return launch_update_installer(update, *package);
}

}  // namespace quorvane::updates
