/*
 * Builds a Windows installer that takes an installation from one version to another, by generating
 * NSIS lists and running makensis on a script. build_delta_installer first settles both versions
 * and compares the payload folders; the lists are then derived from that one comparison: what to
 * check, apply, set aside, retract and uninstall. The lists live in a temporary folder that must
 * exist until makensis has ended. Payload paths use forward slashes here, and install paths get
 * backslashes as they are written into the lists.
 */
#include "release/delta_installer.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "release/payload_delta.hpp"
#include "release/release_version.hpp"

extern char** environ;

namespace quorvane::release {

namespace fs = std::filesystem;

namespace {

std::string windows_path(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// UTF-16LE with CR LF line ends: the installed-files list the installers
// and uninstallers of this product read.
std::string utf16le_lines(const std::vector<std::string>& lines) {
    std::string out;
    const auto put = [&](std::uint32_t unit) {
        out += static_cast<char>(unit & 0xff);
        out += static_cast<char>(unit >> 8);
    };
    for (const std::string& line : lines) {
        for (std::size_t i = 0; i < line.size();) {
            const auto c = static_cast<unsigned char>(line[i]);
            std::uint32_t code = c;
            std::size_t length = 1;
            // The lead byte gives the sequence length and its own payload bits, and each following
            // byte adds six more. For C3 A9, 0xC3 & 0x1f is 3, and (3 << 6) | 0x29 is 0xE9.
            if (c >= 0xf0) {
                code = c & 0x07;
                length = 4;
            } else if (c >= 0xe0) {
                code = c & 0x0f;
                length = 3;
            } else if (c >= 0xc0) {
                code = c & 0x1f;
                length = 2;
            }
            // The size test keeps a sequence cut off at the end of the line from reading past it.
            for (std::size_t k = 1; k < length && i + k < line.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3f);
            i += length;
            // UTF-16 holds code points from 0x10000 up as two units. 0x1F600 less 0x10000 is
            // 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
            // 0xDE00.
            if (code >= 0x10000) {
                code -= 0x10000;
                put(0xd800 + (code >> 10));
                put(0xdc00 + (code & 0x3ff));
            } else {
                put(code);
            }
        }
        put('\r');
        put('\n');
    }
    return out;
}

std::expected<void, std::string> write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a full disk shows up in the stream state tested next; testing
    // before the close could miss it.
    out.close();
    if (!out) return std::unexpected("cannot write " + file.string());
    return {};
}

std::expected<void, std::string> run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow from arguments, which outlives the call; posix_spawnp needs the array to
    // end in a null pointer.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ); error != 0)
        return std::unexpected("cannot start " + arguments[0] +
                               " (Debian package nsis): " + std::strerror(error));
    int status = 0;
    // A signal can interrupt the wait; only EINTR is retried.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return std::unexpected("cannot wait for " + arguments[0]);
    // A child killed by a signal has no exit status, so it counts as failed like one with a
    // nonzero status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(arguments[0] + " failed");
    return {};
}

// Owns a directory for the length of a scope. If mkdtemp fails, path() stays empty, which callers
// must test, and the destructor removes nothing. Copying is off because two owners would delete
// the same folder.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-delta-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// What a rollback needs of this delta: the base version's files it
// replaces or removes, which the installer moves aside before it applies
// (aside.nsh), and what it brings, which goes again when the new version
// does not start (retract.nsh), its new folders deepest first.
std::pair<std::string, std::string> rollback_lists(const fs::path& old_payload, const PayloadDelta& delta) {
    std::string aside = "; the files this delta replaces or removes\n";
    std::string retract = "; the files and folders this delta brings\n";
    for (const PayloadFile& file : delta.result) {
        if (!file.carried) continue;
        retract += "Delete \"$INSTDIR\\" + windows_path(file.path) + "\"\n";
        // A replaced file lands in both lists: its new copy is deleted and its old one is moved
        // aside. A file that is new in this version is only deleted.
        if (fs::is_regular_file(old_payload / file.path))
            aside += "!insertmacro MOVE_ASIDE \"" + windows_path(file.path) + "\"\n";
    }
    for (const std::string& removed : delta.removed_files)
        aside += "!insertmacro MOVE_ASIDE \"" + windows_path(removed) + "\"\n";
    // Walking backwards visits children before parents only if result_folders lists each parent
    // first; plain RMDir removes a folder only when it is empty.
    for (auto folder = delta.result_folders.rbegin(); folder != delta.result_folders.rend(); ++folder)
        if (!fs::is_directory(old_payload / *folder))
            retract += "RMDir \"$INSTDIR\\" + windows_path(*folder) + "\"\n";
    return {aside, retract};
}

std::vector<std::string> healthy_wait_define(const DeltaInstallerRequest& request) {
    if (!request.healthy_wait_seconds) return {};
    return {"-DHEALTHY_WAIT_SECONDS=" + std::to_string(*request.healthy_wait_seconds)};
}

}  // namespace

std::expected<DeltaInstallerSummary, std::string> build_delta_installer(
    const DeltaInstallerRequest& request) {
    auto from = canonical_release_version(request.from_version);
    if (!from) return std::unexpected(from.error());
    auto version = canonical_release_version(request.version);
    if (!version) return std::unexpected(version.error());
    // Compared in canonical form, so v1.2.3 and 1.2.3 count as the same version.
    if (*from == *version) return std::unexpected("a delta from " + *from + " to itself makes no sense");
    auto delta = compare_payloads(request.old_payload, request.new_payload);
    if (!delta) return std::unexpected(delta.error());
    const bool has_program = std::any_of(delta->result.begin(), delta->result.end(),
                                         [](const PayloadFile& file) { return file.path == "quorvane.exe"; });
    if (!has_program) return std::unexpected(request.new_payload.string() + " has no quorvane.exe");

    TemporaryFolder lists;
    if (lists.path().empty()) return std::unexpected("cannot create a temporary folder");
    const fs::path new_payload = fs::absolute(request.new_payload);

    DeltaInstallerSummary summary;
    std::string check, apply, uninstall;
    std::vector<std::string> installed;
    for (const PayloadFile& file : delta->result) {
        installed.push_back(windows_path(file.path));
        uninstall += "Delete \"$INSTDIR\\" + windows_path(file.path) + "\"\n";
        // A kept file must already be on the machine with the expected contents, since the
        // installer does not bring it; hence the hash check.
        if (!file.carried) {
            ++summary.kept;
            check += "!insertmacro EXPECT_FILE \"" + windows_path(file.path) + "\" \"" +
                     little_endian_words_hex(file.sha256) + "\"\n";
        }
    }
    // Folders are created even when no carried file goes into them, so empty ones exist after the
    // update too.
    for (const std::string& folder : delta->result_folders)
        apply += "CreateDirectory \"$INSTDIR\\" + windows_path(folder) + "\"\n";
    for (const PayloadFile& file : delta->result) {
        if (!file.carried) continue;
        ++summary.carried;
        const std::string folder = folder_of(file.path);
        // SetOutPath chooses where the following File command unpacks: lib/a.dll gives the lib
        // folder under $INSTDIR, and a file at the top gives $INSTDIR alone.
        apply +=
            "SetOutPath \"$INSTDIR" + (folder.empty() ? std::string() : "\\" + windows_path(folder)) + "\"\n";
        apply += "File \"" + (new_payload / file.path).string() + "\"\n";
    }
    for (const std::string& removed : delta->removed_files) {
        ++summary.removed;
        apply += "Delete \"$INSTDIR\\" + windows_path(removed) + "\"\n";
    }
    // Comes after the file deletions, because RMDir leaves a folder that still has something in
    // it.
    for (const std::string& removed : delta->removed_folders)
        apply += "RMDir \"$INSTDIR\\" + windows_path(removed) + "\"\n";
    std::vector<std::string> folders_deepest_first(delta->result_folders.rbegin(),
                                                   delta->result_folders.rend());
    for (const std::string& folder : folders_deepest_first) {
        uninstall += "RMDir \"$INSTDIR\\" + windows_path(folder) + "\"\n";
        // The trailing backslash tells a folder from a file in the installed-files list.
        installed.push_back(windows_path(folder) + "\\");
    }
    // NSIS needs at least one command where a list is included.
    if (check.empty()) check = "; every file is carried\n";

    const auto [aside, retract] = rollback_lists(request.old_payload, *delta);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"aside.nsh", aside},
             {"retract.nsh", retract},
             {"check.nsh", check},
             {"apply.nsh", apply},
             {"uninstall.nsh", uninstall},
             {"installed-files.txt", utf16le_lines(installed)}}) {
        if (auto written = write_text(lists.path() / name, text); !written)
            return std::unexpected(written.error());
    }
    const fs::path output = fs::absolute(request.output);
    if (output.has_parent_path()) fs::create_directories(output.parent_path());
    std::vector<std::string> command{"makensis",
                                     "-V2",
                                     "-NOCD",
                                     "-DLISTS=" + lists.path().string(),
                                     "-DOUTFILE=" + output.string(),
                                     "-DVERSION=" + *version,
                                     "-DFROM_VERSION=" + *from,
                                     "-DICON=" + fs::absolute(request.icon).string()};
    // makensis handles its arguments in order, so the defines must come before the script that
    // uses them.
    std::ranges::copy(healthy_wait_define(request), std::back_inserter(command));
    command.push_back(fs::absolute(request.script).string());
    auto built = run(command);
    if (!built) return std::unexpected(built.error());
    return summary;
}

}  // namespace quorvane::release
