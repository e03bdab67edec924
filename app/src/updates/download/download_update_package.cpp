/*
 * Fetches an update's package over HTTP into memory. The head callback decides whether the body is
 * read and notes the announced length; the piece callback then reports, stores and optionally
 * hashes each piece in arrival order. Both share the buffer and the length with the enclosing
 * function, which turns transfer errors and bad statuses into update errors before it hands the
 * buffer over.
 */
#include "updates/download/download_update_package.hpp"

#include <string>

#include "updates/http/content_length.hpp"
#include "updates/http/http_client.hpp"
#include "updates/http/reason_phrase.hpp"

namespace quorvane::updates {
namespace {

// A status for which the lookup has no phrase still yields text, such as "599 <unknown status
// code>".
std::string status_text(long status) {
    auto reason = http::standard_reason_phrase(status);
    return std::to_string(status) + " " + std::string(reason.value_or("<unknown status code>"));
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    return http::parse_content_length(value);
}

std::expected<PackageBuffer, UpdateError> download_update_package(
    const AvailableUpdate& update, const ProgressCallback& on_progress,
    const DownloadFinishedCallback& on_finished, PackageDigest* digest) {
    const Headers headers =
        http::with_default_header(update.http.extra_headers, "Accept", "application/octet-stream");
    auto client = http::Client::create(update.http);
    if (!client) return std::unexpected(UpdateError{UpdateErrorKind::Http, client.error().display_text()});

    PackageBuffer package;
    std::optional<std::uint64_t> total;
    const std::uint64_t ceiling = update.http.limits.package_bytes;
    auto head = client->get_streaming(
        update.download_url, headers, ceiling,
        [&](const http::ResponseHead& response) {
            // An error page must not be counted as progress or end up in the package, so a body
            // outside 200 to 299 is skipped.
            if (response.status < 200 || response.status > 299) return http::BodyDecision::Skip;
            auto length = response.header("Content-Length");
            total = length ? parse_content_length(*length) : std::nullopt;
            return http::BodyDecision::Read;
        },
        [&](std::span<const std::byte> piece) {
            // The announced length is only reported: it is not trusted to
            // size the buffer.
            if (on_progress) on_progress(piece.size(), total);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
            package.append({bytes, piece.size()});
            // Fed after the append, so a piece that could not be stored is not hashed. After a
            // failed download the digest may hold only a part of the package.
            if (digest) digest->add({bytes, piece.size()});
        });
    if (!head && head.error().kind == http::HttpErrorKind::Cancelled) {
        return std::unexpected(UpdateError{UpdateErrorKind::Cancelled, "update download cancelled"});
    }
    if (!head && head.error().kind == http::HttpErrorKind::TooLarge) {
        return std::unexpected(
            UpdateError{UpdateErrorKind::PackageTooLarge,
                        "Update package exceeds the size limit of " + std::to_string(ceiling) + " bytes"});
    }
    if (!head) return std::unexpected(UpdateError{UpdateErrorKind::Http, head.error().display_text()});
    // A skipped body is not a transfer error, so without this test a 404 would return an empty
    // package as a success.
    if (head->status < 200 || head->status > 299) {
        return std::unexpected(
            UpdateError{UpdateErrorKind::DownloadStatus,
                        "`Download request failed with status: " + status_text(head->status) + "`"});
    }
    if (on_finished) on_finished();
    return package;
}

}  // namespace quorvane::updates
