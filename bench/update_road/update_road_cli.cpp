// The update road as the client travels it, up to the installer on disk:
// streams the package into the private download folder below <folder>
// (progress reported per piece, retrying and resuming as the client does),
// checks it against a minisign signature file and public key file, and
// writes it as the installer into a new folder below <folder>:
//   update_road_cli <url> <signature file> <public key file> <folder> [CA bundle]
// The CA bundle stands in for the system's trust store, as in the tests.
// Prints the installer's path; exit status 0 on success, 1 with the error.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "minisign_texts.hpp"
#include "updates/download/download_folder.hpp"
#include "updates/download/download_to_file.hpp"
#include "updates/install/launch_update_installer.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace {

using quorvane::updates::UpdateError;

std::optional<std::string> read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The client's own check of a downloaded file: a prehashed signature takes
// the hash taken while the bytes arrived; an old one needs the bytes.
std::expected<void, UpdateError> check(const quorvane::updates::UpdateSignature& signature,
                                       const quorvane::updates::DownloadedPackage& package) {
    if (signature.prehashed()) return quorvane::updates::check_update_signature(signature, {}, package.hash);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(package.size));
    std::ifstream in(package.file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return std::unexpected(UpdateError{quorvane::updates::UpdateErrorKind::Minisign, "unreadable"});
    return quorvane::updates::check_update_signature(signature, bytes, package.hash);
}

int fail(const UpdateError& error) {
    std::cerr << error.display_text() << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    namespace updates = quorvane::updates;
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: update_road_cli <url> <signature file> <public key file> <folder> [CA bundle]\n";
        return 2;
    }
    const auto signature_text = read_text(argv[2]);
    const auto public_key = read_text(argv[3]);
    if (!signature_text || !public_key) {
        std::cerr << "cannot read the signature or the public key file\n";
        return 2;
    }
    updates::AvailableUpdate update;
    update.download_url = argv[1];
    update.version = "0.2.0";
    update.package_name = "Quorvane";
    update.signature = quorvane::bench::encode_base64(*signature_text);
    update.pubkey = quorvane::bench::encode_base64(*public_key);
    if (argc == 6) update.http.ca_bundle_for_tests = argv[5];
    const std::filesystem::path temp_root = argv[4];

    const auto signature = updates::parse_update_signature(update.signature, update.pubkey);
    if (!signature) return fail(signature.error());
    const auto folder = updates::open_download_folder(temp_root, update.package_name, update.version);
    if (!folder) return fail(folder.error());

    std::uint64_t reported = 0;
    std::uint64_t held_at_start = 0;
    updates::DownloadEvents events;
    events.on_progress = [&](std::uint64_t piece_length, std::optional<std::uint64_t>) {
        reported += piece_length;
    };
    events.on_position = [&](std::uint64_t held, std::optional<std::uint64_t>) {
        reported = held;
        held_at_start = held;
    };
    events.on_note = [](const std::string& line) { std::cerr << line << "\n"; };
    const auto package = updates::download_package_to_file(update, *folder, events, {});
    if (!package) return fail(package.error());
    if (reported != package->size) {
        std::cerr << "progress reported " << reported << " bytes of " << package->size << " ("
                  << held_at_start << " held at a resume)\n";
        return 1;
    }
    if (auto verified = check(*signature, *package); !verified) return fail(verified.error());
    const auto installer = updates::prepare_installer_from_file(package->file, temp_root, update.package_name,
                                                                update.version, {});
    if (!installer) return fail(installer.error());
    updates::discard_download_folder(temp_root, update.package_name, update.version);
    std::cout << installer->path.string() << "\n";
    return 0;
}
