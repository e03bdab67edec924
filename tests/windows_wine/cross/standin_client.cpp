// Stands in for the installed client in the installer's tests. Each start
// writes "<QUORVANE_STANDIN_RECORD>-<version>": the version, then each
// argument it got (read as the client reads them), NUL-terminated; a
// start of a version that has already left its record writes
// "<record>-<version>.again" instead, so a test can tell a restart from the
// start that handed over. Then it marks itself healthy where the installer
// looks (as the client does once its first page is on the screen), except:
// - the version named by QUORVANE_STANDIN_EXITS_AT_ONCE ends at once with
//   status 3;
// - the version named by QUORVANE_STANDIN_NEVER_MARKS runs on (for ten
//   minutes at most) without marking itself.
// Then:
// - with QUORVANE_STANDIN_HOLDS naming a file, it keeps that file open
//   (others may read it, nobody may move or delete it) while it lingers;
// - with QUORVANE_STANDIN_PACKAGE naming a verified package, it hands over
//   to that package's installer exactly as the client does after an
//   accepted update (the same units), ending inside the hand-off;
// - with QUORVANE_STANDIN_LINGER_MS, it stays running that long first, so
//   an installer has a running program to wait for, and then writes
//   "<record>-<version>.ended";
// - with QUORVANE_STANDIN_HEARS_QUIT as well, it listens for the request to
//   quit through the client's own platform code and, when asked, ends at
//   once, writing "<record>-<version>.asked" instead.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <shell/platform.hpp>
#include <system_error>
#include <thread>
#include <vector>

#include "updates/delivery/healthy_mark.hpp"
#include "updates/delivery/state_file.hpp"
#include "updates/install/installer_command.hpp"
#include "updates/install/installer_file.hpp"
#include "updates/install/installer_hand_off.hpp"
#include "updates/install/package_kind.hpp"

namespace {

std::filesystem::path utf8_path(const std::string& text) { return std::u8string(text.begin(), text.end()); }

void record_start(const std::vector<std::string>& arguments) {
    const auto record = shell::platform::environment("QUORVANE_STANDIN_RECORD");
    if (!record) return;
    auto target = utf8_path(*record + "-" STANDIN_VERSION);
    if (std::filesystem::exists(target)) target += ".again";
    auto partial = target;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << STANDIN_VERSION << '\0';
        for (std::size_t i = 1; i < arguments.size(); ++i)
            out.write(arguments[i].c_str(), arguments[i].size() + 1);
    }
    std::filesystem::rename(partial, target);
}

bool names_this_version(const char* variable) {
    return shell::platform::environment(variable) == std::optional<std::string>(STANDIN_VERSION);
}

void mark_healthy() {
    if (const auto folder = quorvane::updates::update_state_folder("ru.quorvane.desktop"))
        (void)quorvane::updates::write_healthy_mark(*folder, STANDIN_VERSION);
}

int hand_off(const std::string& package_file, const std::vector<std::string>& arguments) {
    using namespace quorvane::updates;
    // Not passed down to the installer and the program it restarts.
    SetEnvironmentVariableW(L"QUORVANE_STANDIN_PACKAGE", nullptr);
    std::ifstream in(utf8_path(package_file), std::ios::binary);
    const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    const auto kind = recognise_package(package);
    if (!kind || *kind == PackageKind::ZipArchive) return 3;
    // The client moves the file its download left; the test's own package
    // stays where the test put it.
    const auto downloaded = shell::platform::user_temp_dir() / L"quorvane-standin-download";
    std::error_code copy_error;
    std::filesystem::copy_file(utf8_path(package_file), downloaded,
                               std::filesystem::copy_options::overwrite_existing, copy_error);
    if (copy_error) return 4;
    const auto installer =
        move_installer_file(downloaded, *kind, shell::platform::user_temp_dir(), "Quorvane", "0.2.0");
    if (!installer) return 4;
    const auto command = installer_command(installer->kind, installer->path, shell::InstallMode::Passive, {},
                                           arguments, shell::platform::environment("SYSTEMROOT"));
    hand_off_to_installer(command, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = shell::platform::program_arguments(argc, argv);
    // Held before the start is recorded: a test that sees the record knows
    // the file is held.
    HANDLE held = INVALID_HANDLE_VALUE;
    if (const auto file = shell::platform::environment("QUORVANE_STANDIN_HOLDS"))
        held = CreateFileW(utf8_path(*file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    record_start(arguments);
    if (names_this_version("QUORVANE_STANDIN_EXITS_AT_ONCE")) return 3;
    if (names_this_version("QUORVANE_STANDIN_NEVER_MARKS")) {
        std::this_thread::sleep_for(std::chrono::minutes(10));
        return 0;
    }
    mark_healthy();
    if (const auto package = shell::platform::environment("QUORVANE_STANDIN_PACKAGE"))
        return hand_off(*package, arguments);
    if (const auto linger = shell::platform::environment("QUORVANE_STANDIN_LINGER_MS")) {
        static std::atomic<bool> asked = false;
        if (shell::platform::environment("QUORVANE_STANDIN_HEARS_QUIT"))
            shell::platform::on_termination_request("ru.quorvane.desktop", [] { asked = true; });
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(linger->c_str()));
        while (!asked && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (const auto record = shell::platform::environment("QUORVANE_STANDIN_RECORD"))
            std::ofstream(utf8_path(*record + "-" STANDIN_VERSION + (asked ? ".asked" : ".ended")))
                << "ended\n";
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return 0;
}
