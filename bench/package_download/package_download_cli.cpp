// Downloads a URL the way the updater fetches a package (streamed into the
// user's private download folder, with a progress callback per piece) and
// removes it, so the whole command can be timed against other HTTP clients:
//   package_download_cli <url> [<CA file>]
// Prints the byte count; exit status 0 on success, 1 with the error
// otherwise. A run that is killed leaves its partial file, and the next run
// takes it up, as the updater does; the CA file makes a test server's
// certificate trusted.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "updates/download/download_folder.hpp"
#include "updates/download/download_to_file.hpp"

int main(int argc, char** argv) {
    namespace updates = quorvane::updates;
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: package_download_cli <url> [<CA file>]\n";
        return 2;
    }
    updates::AvailableUpdate update;
    update.download_url = argv[1];
    update.package_name = "QuorvaneBench";
    update.version = "0.0.0";
    if (argc == 3) update.http.ca_bundle_for_tests = argv[2];
    const auto places = updates::user_download_places();
    const auto folder = updates::open_download_folder(places, update.package_name, update.version);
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
    events.on_position = [&](std::uint64_t held, std::optional<std::uint64_t>) { reported = held; };
    events.on_note = [](const std::string& line) { std::cerr << line << "\n"; };
    const auto package = updates::download_package_to_file(update, *folder, events, {});
    updates::discard_download_folder(places, update.package_name, update.version);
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
