// Stands in for the installed client in the installer's tests. Each start
// writes "<QUORVANE_STANDIN_RECORD>-<version>": the version, then each
// argument it got (read as the client reads them), NUL-terminated. Then:
// - with QUORVANE_STANDIN_PACKAGE naming a verified package, it hands over
//   to that package's installer exactly as the client does after an
//   accepted update (the same units), ending inside the hand-off;
// - with QUORVANE_STANDIN_LINGER_MS, it stays running that long first, so
//   an installer has a running program to wait for, and then writes
//   "<record>-<version>.ended";
// - with QUORVANE_STANDIN_HEARS_QUIT as well, it listens for the request to
//   quit through the client's own platform code and, when asked, ends at
//   once, writing "<record>-<version>.asked" instead.
#include "updates/install/installer_command.hpp"
#include "updates/install/installer_file.hpp"
#include "updates/install/installer_hand_off.hpp"
#include "updates/install/package_kind.hpp"

#include <shell/platform.hpp>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::filesystem::path utf8_path(const std::string& text) { return std::u8string(text.begin(), text.end()); }

void record_start(const std::vector<std::string>& arguments) {
    const auto record = shell::platform::environment("QUORVANE_STANDIN_RECORD");
    if (!record) return;
    const auto target = utf8_path(*record + "-" STANDIN_VERSION);
    auto partial = target;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << STANDIN_VERSION << '\0';
        for (std::size_t i = 1; i < arguments.size(); ++i) out.write(arguments[i].c_str(), arguments[i].size() + 1);
    }
    std::filesystem::rename(partial, target);
}

int hand_off(const std::string& package_file, const std::vector<std::string>& arguments) {
    using namespace quorvane::updates;
    // Not passed down to the installer and the program it restarts.
    SetEnvironmentVariableW(L"QUORVANE_STANDIN_PACKAGE", nullptr);
    std::ifstream in(utf8_path(package_file), std::ios::binary);
    const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto kind = recognise_package(package);
    if (!kind || *kind == PackageKind::ZipArchive) return 3;
    // The client moves the file its download left; the test's own package
    // stays where the test put it.
    const auto downloaded = shell::platform::user_temp_dir() / L"quorvane-standin-download";
    std::error_code copy_error;
    std::filesystem::copy_file(utf8_path(package_file), downloaded, std::filesystem::copy_options::overwrite_existing,
                               copy_error);
    if (copy_error) return 4;
    const auto installer = move_installer_file(downloaded, *kind, shell::platform::user_temp_dir(), "Quorvane", "0.2.0");
    if (!installer) return 4;
    const auto command = installer_command(installer->kind, installer->path, shell::InstallMode::Passive, {}, arguments,
                                           shell::platform::environment("SYSTEMROOT"));
    hand_off_to_installer(command, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = shell::platform::program_arguments(argc, argv);
    record_start(arguments);
    if (const auto package = shell::platform::environment("QUORVANE_STANDIN_PACKAGE")) return hand_off(*package, arguments);
    if (const auto linger = shell::platform::environment("QUORVANE_STANDIN_LINGER_MS")) {
        static std::atomic<bool> asked = false;
        if (shell::platform::environment("QUORVANE_STANDIN_HEARS_QUIT"))
            shell::platform::on_termination_request("ru.quorvane.desktop", [] { asked = true; });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(linger->c_str()));
        while (!asked && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (const auto record = shell::platform::environment("QUORVANE_STANDIN_RECORD"))
            std::ofstream(utf8_path(*record + "-" STANDIN_VERSION + (asked ? ".asked" : ".ended"))) << "ended\n";
    }
    return 0;
}
