#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <shell/updater_settings.hpp>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::updates {

enum class UpdateErrorKind {
    // check
    InsecureEndpoint,
    NoEndpoints,
    FileSystem,
    NoInstallLocation,
    BadEndpointUrl,
    Http,
    Manifest,
    NoManifest,
    PlatformNotFound,
    NoFallbackPlatform,
    // download, verification, installation
    DownloadStatus,
    Base64,
    SignatureText,
    Minisign,
    PackageFormat,
    Archive,
    ArchiveWithoutInstaller,
    PackageTooLarge,
    InsecurePackageUrl,
    Cancelled,  // a step stopped for its StopToken: the user cancelled, or the program is quitting
    DiskSpace,  // the disk cannot hold the package or what it unpacks to
    // the package's signature holds but names another release than the offer
    ReleaseMismatch,
    // the manifest is unsigned, wrongly signed, expired or older than one
    // accepted before
    ManifestTrust,
    // an unexpected failure inside a step (out of memory, a library fault)
    Internal,
};

// The update service's error: a kind and an English text shown to the user
// after a Russian lead-in.
struct UpdateError {
    UpdateErrorKind kind;
    std::string text;

    const std::string& display_text() const { return text; }
};

// An RFC 3339 date-time with its offset, as written in the manifest.
struct OffsetDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;  // 60 for a leap second
    std::uint32_t nanosecond = 0;
    int offset_minutes = 0;  // east of UTC
};

// A moment as seconds and nanoseconds since the Unix epoch, in UTC, so
// that date-times written with different offsets compare as moments.
struct UtcInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanosecond = 0;

    auto operator<=>(const UtcInstant&) const = default;
};

// When a signed manifest was published, as the client keeps it.
struct ManifestPublication {
    UtcInstant instant;
    std::string pub_date;  // as the manifest wrote it, for the messages
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// What a request waits for, told as it happens, so that a wait can be shown
// while it lasts and one that lasts long leaves a record.
struct TransportWait {
    enum class Kind {
        LookingUp,       // about to ask `resolver` for the address of `host`
        ResolverFailed,  // `resolver` gave no address for `host` (`reason`); the next one is asked
        NoResolver,      // no resolver gave an address for `host`
        Connecting,      // `host`'s address is known; about to connect
        StillWaiting,    // a lookup (`resolver` set) or a connection (`reason`: its stage)
                         // has lasted longer than the long-wait limit
    };
    Kind kind = Kind::LookingUp;
    std::string host;
    std::string resolver;
    std::string reason;
};

// Bounds that keep a broken or hostile server from holding an update step
// forever or filling memory. Tests shorten them; the program uses these.
struct TransferLimits {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    // How long one DNS-over-HTTPS resolver may take to answer a name before
    // the next is asked: a filter that drops packets must cost about a
    // second, not the connect time-out. When no resolver answered within it
    // and some were merely slow, those are asked once more with the longer
    // bound, so a slow link still resolves.
    std::chrono::milliseconds name_lookup_bound{std::chrono::seconds(1)};
    std::chrono::milliseconds slow_name_lookup_bound{std::chrono::seconds(5)};
    // A wait longer than this is told while it lasts (see TransportWait).
    std::chrono::milliseconds long_wait{std::chrono::seconds(2)};
    // A transfer that receives fewer than stall_minimum_bytes (headers
    // included) within one stall_window has stalled: a server that drips a
    // byte a second is as stuck as one that sends nothing.
    std::chrono::milliseconds stall_window{std::chrono::seconds(60)};
    std::uint64_t stall_minimum_bytes = 1024;
    std::uint64_t manifest_bytes = 4ull << 20;
    std::uint64_t package_bytes = 1ull << 30;
    // The waits before each new attempt at a package download that a
    // dropped connection, a stall or a server error ended; each is
    // stretched or shortened at random by up to a quarter, so that clients
    // cut off together do not come back together.
    std::vector<std::chrono::milliseconds> retry_waits{std::chrono::seconds(2), std::chrono::seconds(8),
                                                       std::chrono::seconds(30)};
};

// Transport settings shared by the check and the download.
struct HttpSettings {
    Headers extra_headers;
    std::optional<std::string> proxy;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    // Off: a request that is on https stays there; a redirect to anything
    // else fails instead of handing the answer to whoever is on the path.
    bool allow_insecure_transport = false;
    // Asked while a transfer runs (at least about once a second, and for
    // every received piece); true ends the transfer at once.
    std::function<bool()> cancelled;
    // Tests only: trust this CA bundle instead of the system's. Never a
    // program setting.
    std::optional<std::string> ca_bundle_for_tests;
    TransferLimits limits;
    // Resolve every name only through these DNS-over-HTTPS URLs, never the
    // system's resolver; empty: the system's resolver. The one that answered
    // last in this process is asked first (see http/resolver_memory.hpp).
    std::vector<std::string> dns_over_https_urls;
    // Told on the requesting thread: each name lookup, change of resolver
    // and connection, and any wait that lasts longer than limits.long_wait.
    std::function<void(const TransportWait&)> on_wait;
};

// A file-level update of one platform's package: it applies only over the
// installed version `from_version` and carries what changed since then.
struct DeltaPackage {
    std::string from_version;  // canonical form
    std::string url;
    std::string signature;  // base64 text of a minisign signature file
    std::uint64_t size = 0;
};

// What a check hands on when a newer version is offered: everything the
// download, verification and installation need.
struct AvailableUpdate {
    std::string version;  // canonical form, leading "v" removed
    std::string current_version;
    std::optional<std::string> notes;
    std::optional<OffsetDateTime> pub_date;
    std::string download_url;
    std::string signature;    // base64 text of a minisign signature file
    nlohmann::json manifest;  // as received
    // What the package's signature must name: the program's identifier and
    // the manifest's platform key the package was taken from.
    std::string product_identifier;
    std::string platform_key;
    // Set when a delta package was taken: the version it applies over.
    std::optional<std::string> delta_from;
    // The offered entry's well-formed delta packages, any base version.
    std::vector<DeltaPackage> deltas;
    // Share of installations (0-100) that an automatic check offers it to.
    int rollout_percent = 100;
    // What the manifest held that was malformed and left out, for the log.
    std::vector<std::string> manifest_warnings;

    // carried settings
    HttpSettings http;
    shell::InstallMode install_mode = shell::InstallMode::Passive;
    std::vector<std::string> installer_args;
    std::string pubkey;
    std::string package_name;
    std::vector<std::string> launch_args;  // the program's own argv, path first
    std::function<void()> before_exit;
    // Asked once, right before the hand-off: false means the update was
    // cancelled and nothing may be handed off; after true no cancel can stop
    // it any more. Unset: the hand-off always goes ahead.
    std::function<bool()> claim_hand_off;
};

// Called once per received piece, before the piece is kept.
using ProgressCallback = std::function<void(std::uint64_t piece_length, std::optional<std::uint64_t> total)>;
using DownloadFinishedCallback = std::function<void()>;

}  // namespace quorvane::updates
