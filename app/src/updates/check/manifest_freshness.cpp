/*
 * Decides whether a manifest is recent enough to act on, comparing its expiry with the time passed
 * in and its publication date with the newest one accepted before. A manifest that passes yields
 * its own publication, which can serve as the bound for later checks.
 */
#include "updates/check/manifest_freshness.hpp"

#include <chrono>

#include "updates/check/rfc3339.hpp"

namespace quorvane::updates {
namespace {

std::unexpected<UpdateError> stale(std::string text) {
    return std::unexpected(UpdateError{UpdateErrorKind::ManifestTrust, std::move(text)});
}

// Quotes a date as the server wrote it; a missing or non-string value gives empty text.
std::string text_of(const nlohmann::json& as_received, const char* key) {
    const auto found = as_received.find(key);
    return found != as_received.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

UtcInstant utc_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Rounding down keeps the nanoseconds from going negative before 1970: -0.25 s becomes -1 s
    // and 750,000,000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    return {seconds.count(),
            static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count())};
}

std::expected<ManifestPublication, UpdateError> check_manifest_freshness(
    const UpdateManifest& manifest, const nlohmann::json& as_received, UtcInstant now,
    const std::optional<ManifestPublication>& newest_accepted) {
    if (!manifest.expires)
        return stale(
            "The update manifest does not say until when it holds (no `expires`), so an old copy "
            "could be served for ever");
    // The expiry instant itself is already too late.
    if (utc_instant(*manifest.expires) <= now)
        return stale("The update manifest expired at " + text_of(as_received, "expires") +
                     "; the update server must publish a fresh one");
    if (!manifest.pub_date)
        return stale(
            "The update manifest does not say when it was published (no `pub_date`), so an older "
            "copy cannot be told apart");

    ManifestPublication publication{utc_instant(*manifest.pub_date), text_of(as_received, "pub_date")};
    // Only a strictly older manifest is refused, so fetching the same one again, with an equal
    // instant, still passes.
    if (newest_accepted && publication.instant < newest_accepted->instant)
        return stale("The update manifest was published at " + publication.pub_date +
                     ", before the one accepted earlier (" + newest_accepted->pub_date +
                     "); an older manifest is not taken again");
    return publication;
}

}  // namespace quorvane::updates
