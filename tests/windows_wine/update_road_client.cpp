// The Linux half of the update road test: the client's own check, download
// and signature check, against a local server, up to where the Windows half
// takes over. libsodium has no mingw build here, so the signature is checked
// on this side; the stand-in client under Wine then hands the verified
// package to its installer with the client's own units.
//   update_road_client ENDPOINT PUBKEY_FILE CURRENT_VERSION OUTPUT_PACKAGE
// Prints the offered version; fails with the update service's error text.
#include "updates/check/check_for_update.hpp"
#include "updates/download/download_update_package.hpp"
#include "updates/package/verify_update_signature.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string first_line(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane::updates;
    if (argc != 5) {
        std::cerr << "usage: update_road_client ENDPOINT PUBKEY_FILE CURRENT_VERSION OUTPUT_PACKAGE\n";
        return 2;
    }
    CheckContext context;
    context.current_version = argv[3];
    context.package_name = "Quorvane";
    context.settings.endpoints = {argv[1]};
    context.settings.pubkey = first_line(argv[2]);
    // The local server speaks plain HTTP on 127.0.0.1.
    context.settings.dangerous_insecure_transport_protocol = true;
    context.launch_args = {"quorvane"};

    const auto checked = check_for_update(context);
    if (!checked) {
        std::cerr << "check: " << checked.error().text << "\n";
        return 1;
    }
    if (!*checked) {
        std::cerr << "check: no update offered\n";
        return 1;
    }
    const AvailableUpdate& update = **checked;
    int pieces = 0;
    const auto package =
        download_update_package(update, [&](std::uint64_t, std::optional<std::uint64_t>) { ++pieces; }, {});
    if (!package) {
        std::cerr << "download: " << package.error().text << "\n";
        return 1;
    }
    if (auto verified = verify_update_signature(*package, update.signature, update.pubkey); !verified) {
        std::cerr << "verification: " << verified.error().text << "\n";
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(package->data()), static_cast<std::streamsize>(package->size()));
    if (!out.flush()) {
        std::cerr << "cannot write " << argv[4] << "\n";
        return 1;
    }
    std::cout << update.version << "\n";
    return pieces > 0 ? 0 : 1;
}
