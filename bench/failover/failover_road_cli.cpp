// The updater's requests as a process makes them, for timing on a filtered
// network: the first check (no resolver known yet), a second check (as a
// manual check after the start-up one), then the package download and its
// signature check, all through the given DNS-over-HTTPS resolvers in order:
//   failover_road_cli <manifest URL> <public key file> <folder> <CA bundle> <resolver URL>...
// Prints "first_check=S second_check=S download=S road=S" (seconds; road is
// the first check plus the download, as a user who accepts the first offer
// waits for it); what the requests waited for goes to stderr. Exit status 0
// when both checks offered the update and the package verified, 1 at the
// first failure.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "minisign_texts.hpp"
#include "updates/check/check_for_update.hpp"
#include "updates/download/download_folder.hpp"
#include "updates/download/download_to_file.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace {

namespace updates = quorvane::updates;
using Clock = std::chrono::steady_clock;

const Clock::time_point started = Clock::now();

double seconds_since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

std::optional<std::string> read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* kind_name(updates::TransportWait::Kind kind) {
    switch (kind) {
        case updates::TransportWait::Kind::LookingUp:
            return "looking up";
        case updates::TransportWait::Kind::ResolverFailed:
            return "resolver failed";
        case updates::TransportWait::Kind::NoResolver:
            return "no resolver";
        case updates::TransportWait::Kind::Connecting:
            return "connecting";
        case updates::TransportWait::Kind::StillWaiting:
            return "still waiting";
    }
    return "?";
}

void tell(const updates::TransportWait& wait) {
    std::fprintf(stderr, "%7.3f %s %s %s %s\n", seconds_since(started), kind_name(wait.kind),
                 wait.host.c_str(), wait.resolver.c_str(), wait.reason.c_str());
}

// One check; the offered update, or nothing after printing why.
std::optional<updates::AvailableUpdate> check(const updates::CheckContext& context) {
    auto outcome = updates::check_for_update(context, {});
    if (!outcome) {
        std::cerr << "check failed: " << outcome.error().display_text() << "\n";
        return std::nullopt;
    }
    if (!outcome->has_value()) {
        std::cerr << "check offered nothing\n";
        return std::nullopt;
    }
    return **outcome;
}

bool download_and_verify(const updates::AvailableUpdate& update, const std::filesystem::path& temp_root) {
    const auto signature = updates::parse_update_signature(update.signature, update.pubkey);
    const updates::DownloadPlaces places{temp_root, {}};
    const auto folder = updates::open_download_folder(places, update.package_name, update.version);
    if (!signature || !folder) {
        std::cerr << "cannot read the signature or open the download folder\n";
        return false;
    }
    const auto package = updates::download_package_to_file(update, *folder, updates::DownloadEvents{}, {});
    if (!package) {
        std::cerr << "download failed: " << package.error().display_text() << "\n";
        return false;
    }
    const auto verified = updates::check_update_signature(*signature, {}, package->hash);
    updates::discard_download_folder(places, update.package_name, update.version);
    if (!verified) std::cerr << "verification failed: " << verified.error().display_text() << "\n";
    return verified.has_value();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: failover_road_cli <manifest URL> <public key file> <folder> <CA bundle> "
                     "<resolver URL>...\n";
        return 2;
    }
    const auto public_key = read_text(argv[2]);
    if (!public_key) {
        std::cerr << "cannot read the public key file\n";
        return 2;
    }
    updates::CheckContext context;
    context.current_version = "0.1.0";
    context.package_name = "Quorvane";
    context.settings.endpoints = {argv[1]};
    context.settings.pubkey = quorvane::bench::encode_base64(*public_key);
    context.http.ca_bundle_for_tests = argv[4];
    context.http.dns_over_https_urls.assign(argv + 5, argv + argc);
    context.http.on_wait = tell;

    const Clock::time_point first_started = Clock::now();
    const auto first = check(context);
    const double first_check = seconds_since(first_started);
    if (!first) return 1;
    const Clock::time_point second_started = Clock::now();
    const auto second = check(context);
    const double second_check = seconds_since(second_started);
    if (!second) return 1;
    const Clock::time_point download_started = Clock::now();
    if (!download_and_verify(*first, argv[3])) return 1;
    const double download = seconds_since(download_started);
    std::printf("first_check=%.3f second_check=%.3f download=%.3f road=%.3f\n", first_check, second_check,
                download, first_check + download);
    return 0;
}
