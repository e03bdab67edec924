#include "updates/flow/download_and_install_update.hpp"

#include <optional>
#include <shell/platform.hpp>
#include <shell/small_file.hpp>
#include <system_error>
#include <vector>

#include "updates/download/download_folder.hpp"
#include "updates/flow/update_log.hpp"
#include "updates/install/launch_update_installer.hpp"
#include "updates/signature/release_words.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::updates {
namespace {

std::expected<std::string, UpdateError> read_whole(const DownloadedPackage& package) {
    auto bytes = shell::platform::read_small_file(package.file, package.size);
    if (!bytes || bytes->size() != package.size)
        return std::unexpected(UpdateError{UpdateErrorKind::Minisign, "The signature verification failed"});
    return std::move(*bytes);
}

std::expected<void, UpdateError> check_downloaded(const UpdateSignature& signature,
                                                  const DownloadedPackage& package) {
    if (signature.prehashed()) return check_update_signature(signature, {}, package.hash);
    // A signature over the bytes themselves needs them all at once; the
    // packaging tool signs prehashed, so only an old signature gets here.
    const auto bytes = read_whole(package);
    if (!bytes) return std::unexpected(bytes.error());
    return check_update_signature(
        signature, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        package.hash);
}

ExpectedRelease offered_release(const AvailableUpdate& update) {
    return {update.package_name, update.product_identifier, update.platform_key, update.version,
            update.delta_from ? std::optional(update.current_version) : std::nullopt};
}

// The signature holds, so its words are the maker's; they must name the
// release that was offered, else a genuine package of another release is
// being passed off as this one.
std::expected<void, UpdateError> check_offered_release(const UpdateSignature& signature,
                                                       const AvailableUpdate& update) {
    if (auto named = check_release_words(signature.signature.trusted_comment, offered_release(update));
        !named)
        return std::unexpected(UpdateError{UpdateErrorKind::ReleaseMismatch, std::move(named.error())});
    return {};
}

// Download and verification. A resumed download whose signature fails is
// fetched once more from byte 0, since a bad piece may have been kept from
// an earlier attempt; a second failure in a row is the package's own.
std::expected<DownloadedPackage, UpdateError> download_and_verify(const AvailableUpdate& update,
                                                                  const DownloadPlaces& places,
                                                                  const DownloadEvents& events,
                                                                  const StopToken& stop) {
    // Read once, before any byte arrives, into the value the digest and the
    // check share; a fault in it is reported where the check would fail,
    // after the download, as every other verification error is.
    const auto signature = parse_update_signature(update.signature, update.pubkey);
    for (int round = 0;; ++round) {
        const auto folder = open_download_folder(places, update.package_name, update.version);
        if (!folder) return std::unexpected(folder.error());
        auto downloaded = download_package_to_file(update, *folder, events, stop);
        if (!downloaded) {
            // Kept for a later resume, unless there is nothing to resume or
            // the disk has no room for it.
            std::error_code ignored;
            if (downloaded.error().kind == UpdateErrorKind::DiskSpace ||
                std::filesystem::file_size(*folder / partial_file_name, ignored) == 0)
                discard_download_folder(places, update.package_name, update.version);
            return std::unexpected(downloaded.error());
        }
        auto verified = signature ? check_downloaded(*signature, *downloaded)
                                  : std::expected<void, UpdateError>(std::unexpected(signature.error()));
        if (verified) {
            auto named = check_offered_release(*signature, update);
            if (named) return downloaded;
            discard_download_folder(places, update.package_name, update.version);
            return std::unexpected(named.error());
        }
        discard_download_folder(places, update.package_name, update.version);
        const bool retry = round == 0 && downloaded->resumed && signature && !stop.stop_requested();
        if (!retry) return std::unexpected(verified.error());
        if (events.on_note)
            events.on_note("the resumed update download failed its signature check; downloading it again");
        if (events.on_position) events.on_position(0, std::nullopt);
    }
}

// The program's arguments the installer will not be given, by position only:
// an argument itself may be private.
void log_withheld_arguments(const InstallerCommand& command) {
    for (const std::size_t position : command.withheld_arguments)
        update_log().warn(
            "argument {} of the program is not handed on to the installer, which would misread it", position);
}

}  // namespace

UpdateError download_and_install_update(const AvailableUpdate& update, const DownloadEvents& events,
                                        const StopToken& stop, const HandOffPlan& plan) {
    const auto package = download_and_verify(update, user_download_places(), events, stop);
    if (!package) return package.error();
    const auto prepared =
        prepare_update_installer(update, package->file, shell::platform::user_temp_dir(), stop);
    if (!prepared) return prepared.error();
    if (update.claim_hand_off && !update.claim_hand_off()) {
        discard_prepared_installer(*prepared);
        return stopped_error();
    }
    log_withheld_arguments(prepared->command);
    record_hand_off(plan);
    launch_update_installer(*prepared, update.before_exit);
}

void discard_update_download(const AvailableUpdate& update) {
    discard_download_folder(user_download_places(), update.package_name, update.version);
}

void remove_stale_update_downloads(std::string_view package_name, const std::optional<std::string>& offered) {
    remove_stale_download_folders(user_download_places(), package_name, offered, download_folder_max_age);
}

}  // namespace quorvane::updates
