// Downloads a URL the way the updater fetches a package (streamed into a
// private download folder below the temporary folder, with a progress
// callback per piece) and removes it, so the whole command can be timed
// against other HTTP clients:
//   package_download_cli <url>
// Prints the byte count; exit status 0 on success, 1 with the error
// otherwise.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>

#include "updates/download/download_folder.hpp"
#include "updates/download/download_to_file.hpp"

int main(int argc, char** argv) {
    namespace updates = quorvane::updates;
    if (argc != 2) {
        std::cerr << "usage: package_download_cli <url>\n";
        return 2;
    }
    updates::AvailableUpdate update;
    update.download_url = argv[1];
    update.package_name = "QuorvaneBench";
    update.version = "0.0.0";
    const auto temp_root = std::filesystem::temp_directory_path();
    const auto folder = updates::open_download_folder(temp_root, update.package_name, update.version);
    if (!folder) {
        std::cerr << folder.error().display_text() << "\n";
        return 1;
    }

    // The updater's own callback counts every piece too; a no-op here would
    // hide that per-piece cost.
    std::uint64_t reported = 0;
    updates::DownloadEvents events;
    events.on_progress = [&](std::uint64_t piece_length, std::optional<std::uint64_t>) {
        reported += piece_length;
    };
    const auto package = updates::download_package_to_file(update, *folder, events, {});
    updates::discard_download_folder(temp_root, update.package_name, update.version);
    if (!package) {
        std::cerr << package.error().display_text() << "\n";
        return 1;
    }
    if (reported != package->size) {
        std::cerr << "progress reported " << reported << " bytes of " << package->size << "\n";
        return 1;
    }
    std::cout << package->size << "\n";
    return 0;
}
