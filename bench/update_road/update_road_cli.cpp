// The update road as the client travels it, up to the installer on disk:
// downloads the package (progress reported per piece, as the client does),
// verifies it against a minisign signature file and public key file, and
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

#include "minisign_texts.hpp"
#include "updates/package/download_and_install_update.hpp"
#include "updates/package/launch_update_installer.hpp"

namespace {

std::optional<std::string> read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: update_road_cli <url> <signature file> <public key file> <folder> [CA bundle]\n";
        return 2;
    }
    const auto signature = read_text(argv[2]);
    const auto public_key = read_text(argv[3]);
    if (!signature || !public_key) {
        std::cerr << "cannot read the signature or the public key file\n";
        return 2;
    }
    quorvane::updates::AvailableUpdate update;
    update.download_url = argv[1];
    update.version = "0.2.0";
    update.package_name = "Quorvane";
    update.signature = quorvane::bench::encode_base64(*signature);
    update.pubkey = quorvane::bench::encode_base64(*public_key);
    if (argc == 6) update.http.ca_bundle_for_tests = argv[5];

    std::uint64_t reported = 0;
    const auto package = quorvane::updates::download_verified_package(
        update, [&](std::uint64_t piece_length, std::optional<std::uint64_t>) { reported += piece_length; },
        {});
    if (!package) {
        std::cerr << package.error().display_text() << "\n";
        return 1;
    }
    if (reported != package->size()) {
        std::cerr << "progress reported " << reported << " bytes of " << package->size() << "\n";
        return 1;
    }
    const auto installer = quorvane::updates::prepare_installer(*package, argv[4], update.package_name,
                                                                update.version);
    if (!installer) {
        std::cerr << installer.error().display_text() << "\n";
        return 1;
    }
    std::cout << installer->path.string() << "\n";
    return 0;
}
