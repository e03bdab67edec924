// Stands in for the program at the moment it hands over to an installer:
//   handoff_helper <package file> <before-exit marker> <installer-argument count>
//                  [installer arguments...] [arguments handed on...]
// With an http:// address in place of the package file it goes the whole
// way instead: download, verification against the base64 signature and
// public key texts in HANDOFF_SIGNATURE and HANDOFF_PUBKEY, hand-off.
// A package file is first copied into the version's download folder, where
// a verified download waits, and handed over from there as the program does.
// The before-exit hook creates the marker file and writes into it the child
// processes this process has at that moment, so a test can tell that the
// installer was not started yet. The process ends inside
// launch_update_installer with status 0; when a step fails instead, the
// error goes to standard error and the status is 3.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <shell/platform.hpp>
#include <string>
#include <system_error>

#include "offered_update.hpp"
#include "updates/download/download_folder.hpp"
#include "updates/download/download_to_file.hpp"
#include "updates/flow/download_and_install_update.hpp"
#include "updates/install/launch_update_installer.hpp"

int main(int argc, char** argv) {
    using namespace quorvane::updates;
    if (argc < 4) {
        std::cerr << "usage: handoff_helper <package> <marker> <n> [installer args] [args]\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string marker = argv[2];
    const int installer_arg_count = std::atoi(argv[3]);

    AvailableUpdate update = quorvane::updates::testing::offered_update();
    update.install_mode = shell::InstallMode::Passive;
    int next = 4;
    for (int i = 0; i < installer_arg_count && next < argc; ++i)
        update.installer_args.push_back(argv[next++]);
    update.launch_args = {argv[0]};
    for (; next < argc; ++next) update.launch_args.push_back(argv[next]);
    update.before_exit = [marker] {
        std::string children;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream list(task.path() / "children");
            children.append(std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>());
        }
        std::ofstream(marker) << "children:" << children << "\n";
    };

    // What a running client holds at the hand-off: descriptors without
    // close-on-exec (a storage file, a socket pair, a pipe).
    if (std::getenv("HANDOFF_LEAK_DESCRIPTORS")) {
        int pair[2];
        int pipe_ends[2];
        if (::open("/dev/null", O_WRONLY) < 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 ||
            ::pipe(pipe_ends) != 0) {
            std::cerr << "cannot open the descriptors to leak\n";
            return 2;
        }
    }

    const UpdateError error = [&] {
        if (source.starts_with("http://")) {
            update.download_url = source;
            update.signature = std::getenv("HANDOFF_SIGNATURE") ? std::getenv("HANDOFF_SIGNATURE") : "";
            update.pubkey = std::getenv("HANDOFF_PUBKEY") ? std::getenv("HANDOFF_PUBKEY") : "";
            return download_and_install_update(update, {}, {}, {});
        }
        const auto temp_root = ::shell::platform::user_temp_dir();
        const DownloadPlaces places{temp_root, {}};
        const auto folder = open_download_folder(places, update.package_name, update.version);
        if (!folder) return folder.error();
        const auto package = *folder / partial_file_name;
        std::error_code error;
        std::filesystem::copy_file(source, package, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return UpdateError{UpdateErrorKind::FileSystem, "cannot copy the package: " + error.message()};
        const auto prepared = prepare_update_installer(update, package, temp_root, {});
        if (!prepared) return prepared.error();
        launch_update_installer(*prepared, update.before_exit);
    }();
    std::cerr << static_cast<int>(error.kind) << ": " << error.text << "\n";
    return 3;
}
