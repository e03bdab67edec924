// The download step as the client runs it, in a process of its own so that
// a test can run it as another user or kill it part-way:
//   download_step_helper <url> <CA file> <BLAKE2b-512 of the package, hex>
// Downloads into the user's download folder (from TMPDIR and
// XDG_CACHE_HOME), checks the hash, then cleans up the download folders as
// the client does after a check that offers nothing. Prints the folder the
// package went to; exit status 0 when the package arrived whole, 1 with the
// error otherwise.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "updates/download/download_folder.hpp"
#include "updates/download/download_record.hpp"
#include "updates/download/download_to_file.hpp"

namespace {

quorvane::updates::PackageHash hash_on_disk(const std::filesystem::path& file) {
    quorvane::updates::PackageDigest digest;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        digest.add(
            {reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(in.gcount())});
    return digest.finish();
}

}  // namespace

int main(int argc, char** argv) {
    namespace updates = quorvane::updates;
    if (argc != 4) {
        std::cerr << "usage: download_step_helper <url> <CA file> <hash>\n";
        return 2;
    }
    updates::AvailableUpdate update;
    update.version = "0.2.0";
    update.package_name = "Quorvane";
    update.download_url = argv[1];
    update.http.ca_bundle_for_tests = argv[2];
    update.http.limits.retry_waits = {};

    const auto places = updates::user_download_places();
    const auto folder = updates::open_download_folder(places, update.package_name, update.version);
    if (!folder) {
        std::cerr << folder.error().display_text() << "\n";
        return 1;
    }
    std::cout << folder->string() << std::endl;
    updates::DownloadEvents events;
    events.on_note = [](const std::string& line) { std::cerr << line << "\n"; };
    const auto package = updates::download_package_to_file(update, *folder, events, {});
    if (!package) {
        std::cerr << package.error().display_text() << "\n";
        return 1;
    }
    if (quorvane::updates::package_hash_hex(package->hash) != argv[3] ||
        quorvane::updates::package_hash_hex(hash_on_disk(package->file)) != argv[3]) {
        std::cerr << "the package arrived changed\n";
        return 1;
    }
    updates::remove_stale_download_folders(places, update.package_name, std::nullopt,
                                           updates::download_folder_max_age);
    return 0;
}
