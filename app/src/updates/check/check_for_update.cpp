/*
 * Runs one update check: fetches a manifest, decides whether to believe it, picks the package for
 * this platform and makes an offer of it when its version is newer. check_for_update drives the
 * steps, and fetch_manifest walks the endpoints, handing each JSON body to trusted_manifest for
 * the signature and freshness checks. The stop token travels inside the transport settings used
 * for the check's requests and is kept out of those stored in the offer. Failures come back as
 * UpdateError values.
 */
#include "updates/check/check_for_update.hpp"

#include <algorithm>
#include <cctype>

#include "updates/check/absolute_url.hpp"
#include "updates/check/endpoint_url.hpp"
#include "updates/check/executable_location.hpp"
#include "updates/check/manifest_signature.hpp"
#include "updates/check/platform_choice.hpp"
#include "updates/check/semantic_version.hpp"
#include "updates/check/update_manifest.hpp"
#include "updates/http/http_client.hpp"
#include "updates/http/reason_phrase.hpp"

namespace quorvane::updates {
namespace {

UpdateError http_failure(const http::HttpError& error) {
    return UpdateError{UpdateErrorKind::Http, error.display_text()};
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// A manifest that passed trusted_manifest, with the JSON it was read from, which travels on into
// the offer. Without a publication, on_manifest_accepted is not called, so an unsigned manifest
// never counts as the newest accepted one.
struct KeptManifest {
    nlohmann::json as_received;
    UpdateManifest manifest;
    std::optional<ManifestPublication> publication;  // none: read unsigned
};

// An error of this kind does not end the walk in fetch_manifest: it is remembered and the next
// endpoint is asked.
std::unexpected<UpdateError> untrusted(std::string text) {
    return std::unexpected(UpdateError{UpdateErrorKind::ManifestTrust, std::move(text)});
}

// Gives text such as "404 Not Found"; a status without a standard phrase still shows its number.
std::string status_text(long status) {
    return std::to_string(status) + " " +
           std::string(http::standard_reason_phrase(status).value_or("<unknown status code>"));
}

// Fetches the signature that lies beside the manifest, with the manifest's
// own body ceiling and time-outs, and checks the manifest's bytes with it.
std::expected<void, UpdateError> check_manifest_signature(const CheckContext& context,
                                                          const std::string& manifest_url,
                                                          const std::string& manifest_body,
                                                          const Headers& headers,
                                                          const HttpSettings& transport) {
    const std::string url = manifest_signature_url(manifest_url);
    const std::string unfetched = "The update manifest's signature could not be fetched: ";
    auto client = http::Client::create(transport);
    if (!client) return untrusted(unfetched + client.error().display_text());
    auto response = client->get(url, headers, transport.limits.manifest_bytes,
                                [](const http::ResponseHead& head) { return !is_success(head.status); });
    // A stop keeps its own kind, because fetch_manifest hands a Cancelled error straight back,
    // while a trust error would be recorded as this endpoint's failure.
    if (!response && response.error().kind == http::HttpErrorKind::Cancelled)
        return std::unexpected(stopped_check_error());
    if (!response) return untrusted(unfetched + response.error().display_text());
    // Any status outside 2xx counts as a missing signature, be it a 404 or a 503; the status in
    // the text tells the two apart.
    if (!is_success(response->head.status))
        return untrusted("The update manifest is not signed: " + url + " answered " +
                         status_text(response->head.status));
    return verify_manifest_signature(manifest_body, response->body, context.settings.pubkey);
}

// A manifest the client reads: signed by the update key and fresh, unless
// the build accepts unsigned manifests.
std::expected<KeptManifest, UpdateError> trusted_manifest(const CheckContext& context,
                                                          const http::Response& response, nlohmann::json body,
                                                          const Headers& headers,
                                                          const HttpSettings& transport) {
    const bool signed_only = !context.settings.accept_unsigned_manifests;
    if (signed_only) {
        // The signature covers the bytes as received, so the raw response body is passed on and
        // not the parsed JSON, which could be written out differently. This comes before any field
        // of the manifest is read.
        if (auto verified =
                check_manifest_signature(context, response.head.url, response.body, headers, transport);
            !verified)
            return std::unexpected(verified.error());
    }
    auto manifest = read_update_manifest(body);
    if (!manifest) return std::unexpected(manifest.error());
    std::optional<ManifestPublication> publication;
    if (signed_only) {
        // The dates carry weight only because the signature over them has just been checked. An
        // unsigned manifest skips both checks and keeps an empty publication.
        auto fresh = check_manifest_freshness(*manifest, body, utc_now(), context.newest_accepted_manifest);
        if (!fresh) return std::unexpected(fresh.error());
        publication = std::move(*fresh);
    }
    return KeptManifest{std::move(body), std::move(*manifest), std::move(publication)};
}

// The transport settings of this check: the caller's, with the configured
// relaxations of TLS verification added.
HttpSettings transport_settings(const CheckContext& context) {
    HttpSettings settings = context.http;
    // Each relaxation is an OR of the two sources: either can switch it on, and neither can switch
    // off what the other allows.
    settings.accept_invalid_certs =
        settings.accept_invalid_certs || context.settings.dangerous_accept_invalid_certs;
    settings.accept_invalid_hostnames =
        settings.accept_invalid_hostnames || context.settings.dangerous_accept_invalid_hostnames;
    settings.allow_insecure_transport =
        settings.allow_insecure_transport || context.settings.dangerous_insecure_transport_protocol;
    return settings;
}

// Asks the endpoints in order. A stop, a 204 or a failure to read a 2xx
// body ends the walk at once; otherwise the first valid manifest wins, and
// without one the latest connection or manifest error, then "no manifest".
std::expected<std::optional<KeptManifest>, UpdateError> fetch_manifest(const CheckContext& context,
                                                                       const EndpointValues& values,
                                                                       const Headers& headers,
                                                                       const HttpSettings& transport,
                                                                       const StopToken& stop) {
    // The latest failure that let the walk go on. A plain status outside 2xx is not recorded: if
    // the first endpoint refuses the connection and the second answers 503, the caller sees the
    // connection error; if both answer 503, it sees NoManifest.
    std::optional<UpdateError> last_error;
    for (const std::string& endpoint : context.settings.endpoints) {
        if (stop.stop_requested()) return std::unexpected(stopped_check_error());
        // Placeholders are filled in before parsing. An address that does not parse ends the whole
        // check, even when later endpoints are good.
        auto url = parse_absolute_url(substitute_endpoint_placeholders(endpoint, values));
        if (!url) return std::unexpected(UpdateError{UpdateErrorKind::BadEndpointUrl, url.error()});

        auto client = http::Client::create(transport);
        if (!client) return std::unexpected(http_failure(client.error()));

        // The predicate picks out the answers whose body has no use here: a 204 and everything
        // outside 2xx. The status is looked at again below to tell them apart.
        auto response = client->get(
            *url, headers, transport.limits.manifest_bytes,
            [](const http::ResponseHead& head) { return head.status == 204 || !is_success(head.status); });
        if (!response) {
            if (response.error().kind == http::HttpErrorKind::Cancelled)
                return std::unexpected(stopped_check_error());
            // After these two kinds another endpoint is worth asking. Any other kind is returned
            // at once and takes the place of an error remembered from an earlier endpoint.
            if (response.error().kind == http::HttpErrorKind::Request ||
                response.error().kind == http::HttpErrorKind::Redirect) {
                last_error = http_failure(response.error());
                continue;
            }
            return std::unexpected(http_failure(response.error()));
        }

        const long status = response->head.status;
        // The server's word that there is no update: the check succeeds with nothing, and an error
        // remembered from an earlier endpoint is dropped.
        if (status == 204) return std::nullopt;
        if (!is_success(status)) continue;

        // With exceptions off, malformed text gives a discarded value. That ends the walk, whereas
        // well-formed JSON that trusted_manifest refuses only moves it to the next endpoint.
        nlohmann::json body = nlohmann::json::parse(response->body, nullptr, /*allow_exceptions=*/false);
        if (body.is_discarded()) {
            return std::unexpected(
                http_failure(http::HttpError{http::HttpErrorKind::Decode, response->head.url, "not JSON"}));
        }
        auto kept = trusted_manifest(context, *response, std::move(body), headers, transport);
        if (!kept) {
            if (kept.error().kind == UpdateErrorKind::Cancelled) return std::unexpected(kept.error());
            last_error = kept.error();
            continue;
        }
        return std::move(*kept);
    }
    if (last_error) return std::unexpected(*last_error);
    return std::unexpected(
        UpdateError{UpdateErrorKind::NoManifest, "Could not fetch a valid release JSON from the remote"});
}

std::string scheme_of(std::string_view url);

// Plain http passes only when insecure transport is allowed; any other scheme, such as file, is
// refused even then.
bool is_secure_package_url(std::string_view url, const HttpSettings& transport) {
    const std::string scheme = scheme_of(url);
    return scheme == "https" || (scheme == "http" && transport.allow_insecure_transport);
}

// Takes the manifest and the package by value and moves their contents out. The full package's URL
// must have been checked by the caller, since only the deltas are filtered here.
AvailableUpdate make_available_update(const CheckContext& context, KeptManifest kept, ChosenPackage package,
                                      const HttpSettings& transport) {
    AvailableUpdate update;
    update.version = kept.manifest.version.to_string();
    update.current_version = context.current_version;
    update.notes = kept.manifest.notes;
    update.pub_date = kept.manifest.pub_date;
    update.download_url = std::move(package.url);
    update.signature = std::move(package.signature);
    update.manifest = std::move(kept.as_received);
    update.product_identifier = context.product_identifier;
    update.platform_key = std::move(package.platform_key);
    update.rollout_percent = kept.manifest.rollout_percent;
    // Must come before the loop over the deltas, which appends to the same list; afterwards it
    // would overwrite the loop's warnings.
    update.manifest_warnings = std::move(kept.manifest.warnings);
    // A delta is only a shortcut: one on an insecure address is dropped, and
    // the full package stays the road.
    for (DeltaPackage& delta : package.deltas) {
        if (is_secure_package_url(delta.url, transport)) {
            update.deltas.push_back(std::move(delta));
        } else {
            update.manifest_warnings.push_back("ignoring the delta from " + delta.from_version +
                                               ": its URL does not use a secure protocol like `https`");
        }
    }
    update.http = transport;
    update.install_mode = context.settings.install_mode;
    update.installer_args = context.settings.installer_args;
    update.pubkey = context.settings.pubkey;
    update.package_name = context.package_name;
    update.launch_args = context.launch_args;
    update.before_exit = context.before_exit;
    return update;
}

std::string scheme_of(std::string_view url) {
    auto colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

}  // namespace

// With insecure transport allowed nothing is examined, not even whether an endpoint parses. An
// empty list passes here and is refused by check_for_update. Endpoints are parsed with their
// placeholders still in them, and one that does not parse gets the same message as one with the
// wrong scheme.
std::expected<void, UpdateError> validate_updater_settings(const shell::UpdaterSettings& settings) {
    if (settings.dangerous_insecure_transport_protocol) return {};
    for (const std::string& endpoint : settings.endpoints) {
        auto url = parse_absolute_url(endpoint);
        if (!url || scheme_of(*url) != "https") {
            return std::unexpected(
                UpdateError{UpdateErrorKind::InsecureEndpoint,
                            "The configured updater endpoint must use a secure protocol like `https`."});
        }
    }
    return {};
}

std::expected<std::optional<AvailableUpdate>, UpdateError> check_for_update(const CheckContext& context,
                                                                            const StopToken& stop) {
    if (context.settings.endpoints.empty()) {
        return std::unexpected(
            UpdateError{UpdateErrorKind::NoEndpoints, "Updater does not have any endpoints set."});
    }
    // Only the success of these two look-ups matters, as the paths are not kept: a program whose
    // install folder cannot be determined fails before any request goes out.
    auto executable = current_executable_path();
    if (!executable) return std::unexpected(executable.error());
    if (auto location = install_location_of(*executable); !location) return std::unexpected(location.error());

    auto current = parse_semantic_version(context.current_version);
    if (!current) {
        return std::unexpected(
            UpdateError{UpdateErrorKind::Manifest,
                        "invalid current version `" + context.current_version + "`: " + current.error()});
    }

    const Headers headers =
        http::with_default_header(context.http.extra_headers, "Accept", "application/json");
    const HttpSettings transport = transport_settings(context);
    // The offer carries `transport` on to the download, which asks a token
    // of its own; only the check's requests ask this one.
    HttpSettings stoppable = transport;
    stoppable.cancelled = stop.as_function();
    const std::optional<std::string> installer = installer_kind(context.bundle_type);
    // The target placeholder receives the required platform key if the caller set one, otherwise
    // the name of the operating system this was built for.
    const EndpointValues values{current->to_string(), context.target.value_or(std::string(target_os)),
                                std::string(target_arch), bundle_type_name(context.bundle_type)};

    auto kept = fetch_manifest(context, values, headers, stoppable, stop);
    // Two layers: the outer one holds an error, the inner one is empty when an endpoint answered
    // 204.
    if (!kept) return std::unexpected(kept.error());
    if (!*kept) return std::nullopt;
    // Reported before the package and the version are looked at, so a signed manifest that offers
    // nothing newer, or has no entry for this platform, still becomes known to the caller as
    // accepted.
    if ((*kept)->publication && context.on_manifest_accepted)
        context.on_manifest_accepted(*(*kept)->publication);

    // The package is chosen first, so a manifest without an entry for this
    // platform fails the check even when it offers nothing newer.
    auto package = choose_package((*kept)->manifest, context.target, installer);
    if (!package) return std::unexpected(package.error());
    // A package fetched over plain http (or read from a file) could be
    // swapped or withheld by anyone on the path; refuse it before offering.
    if (!is_secure_package_url(package->url, transport)) {
        return std::unexpected(
            UpdateError{UpdateErrorKind::InsecurePackageUrl,
                        "The update package URL must use a secure protocol like `https`."});
    }
    // An equal version is no update: with 0.1.0 running, a manifest for 0.1.0 or 0.0.9 gives
    // nothing and one for 0.1.1 gives an offer.
    if ((*kept)->manifest.version <= *current) return std::nullopt;
    return make_available_update(context, std::move(**kept), std::move(*package), transport);
}

}  // namespace quorvane::updates
