// Downloads a URL the way the updater fetches a package (into memory, with
// a progress callback per piece) and discards it, so the whole command can
// be timed against other HTTP clients:
//   package_download_cli <url>
// Prints the byte count; exit status 0 on success, 1 with the error
// otherwise.

#include <cstdint>
#include <iostream>
#include <optional>

#include "updates/download/download_update_package.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: package_download_cli <url>\n";
        return 2;
    }
    quorvane::updates::AvailableUpdate update;
    update.download_url = argv[1];

    // The updater's own callback counts every piece too; a no-op here would
    // hide that per-piece cost.
    std::uint64_t reported = 0;
    const auto package = quorvane::updates::download_update_package(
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
    std::cout << package->size() << "\n";
    return 0;
}
