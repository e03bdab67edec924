// Runs the real hand-off in a child process, against a real installer: a
// shell script inside a real ZIP archive that records what it received.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "offered_update.hpp"
#include "test_files.hpp"
#include "updates/flow/download_and_install_update.hpp"
#include "updates/update_types.hpp"
#include "zip_builder.hpp"

namespace quorvane::updates {
namespace {

using testing::shell_quote;
using testing::TempDir;

// Records its arguments NUL-separated, and whether the before-exit hook had
// already run when it started. The record appears in one rename, so a
// reader never sees half of it.
constexpr std::string_view recording_installer =
    "#!/bin/sh\n"
    "if [ -e \"$HANDOFF_MARKER\" ]; then hook=ran; else hook=missing; fi\n"
    "printf '%s\\n' \"$hook\" > \"$HANDOFF_RECORD.hook\"\n"
    "printf '%s\\0' \"$@\" > \"$HANDOFF_RECORD.tmp\"\n"
    "mv \"$HANDOFF_RECORD.tmp\" \"$HANDOFF_RECORD\"\n";

std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

// Loopback downloads must not be sent to a proxy of the machine's.
constexpr std::string_view no_proxy =
    " -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY -u no_proxy -u "
    "NO_PROXY";

class Handoff : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directories(bin);
    }

    // Runs the helper with a private HOME, TMPDIR and search path and returns
    // its exit status.
    int run_helper(const std::string& package, const std::vector<std::string>& installer_args,
                   const std::vector<std::string>& handed_on, const std::string& extra_environment = "") {
        std::string command = "env -u SYSTEMROOT" + std::string(no_proxy) + extra_environment +
                              " HOME=" + shell_quote(home.string()) + " TMPDIR=" + shell_quote(tmp.string()) +
                              " PATH=" + shell_quote(bin.string() + ":/usr/bin:/bin") +
                              " HANDOFF_MARKER=" + shell_quote(marker.string()) +
                              " HANDOFF_RECORD=" + shell_quote(record.string()) + " " +
                              shell_quote(QUORVANE_HANDOFF_HELPER) + " " + shell_quote(package) + " " +
                              shell_quote(marker.string()) + " " + std::to_string(installer_args.size());
        for (const auto& argument : installer_args) command += " " + shell_quote(argument);
        for (const auto& argument : handed_on) command += " " + shell_quote(argument);
        return testing::run_command(command + " 2>" + shell_quote((dir / "helper.err").string()));
    }

    // The installer runs on after the helper has ended; wait for its record.
    std::vector<std::string> installer_record() const {
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!std::filesystem::exists(record)) {
            ADD_FAILURE() << "the installer left no record";
            return {};
        }
        return split_nul(testing::read_file(record));
    }

    std::filesystem::path only_update_folder() const {
        const auto names = testing::folder_entries(tmp);
        EXPECT_EQ(names.size(), 1u);
        if (names.size() != 1) return {};
        EXPECT_TRUE(std::regex_match(names[0], std::regex("Quorvane-0\\.2\\.0-updater-[A-Za-z0-9]{6}")))
            << names[0];
        return tmp / names[0];
    }

    // A ZIP made by the `zip` command, which keeps the executable bit.
    std::filesystem::path zip_with_installer(std::string_view installer_name) const {
        const auto content = dir / "content";
        std::filesystem::create_directories(content);
        testing::write_file(content / installer_name, recording_installer);
        std::filesystem::permissions(content / installer_name, static_cast<std::filesystem::perms>(0755));
        testing::write_file(content / "readme.txt", "Quorvane 0.2.0\n");
        const auto archive = dir / "package.zip";
        EXPECT_EQ(testing::run_command("cd " + shell_quote(content.string()) + " && zip -q -X " +
                                       shell_quote(archive.string()) + " " +
                                       shell_quote(std::string(installer_name)) + " readme.txt"),
                  0);
        return archive;
    }

    TempDir dir;
    std::filesystem::path home = dir / "home";
    std::filesystem::path tmp = dir / "tmp";
    std::filesystem::path bin = dir / "bin";
    std::filesystem::path marker = dir / "before-exit-ran";
    std::filesystem::path record = dir / "installer-record";
};

TEST_F(Handoff, StartsTheArchivedSetupProgramWithTheHandedOnArgumentsAndEndsWithZero) {
    const std::vector<std::string> handed_on = {
        "--flag", "a b", "a/b", "", R"(say "hi")", R"(C:\my dir\)", "\xC3\xA9t\xC3\xA9", "\xFF"};
    ASSERT_EQ(run_helper(zip_with_installer("setup.exe").string(), {"/NCRC"}, handed_on), 0)
        << testing::read_file(dir / "helper.err");

    const auto folder = only_update_folder();
    EXPECT_EQ(testing::folder_entries(folder), (std::vector<std::string>{"readme.txt", "setup.exe"}));

    // The argument holding a double quote is withheld: NSIS would misread it.
    std::vector<std::string> expected = {"/P",  "/R",  "/UPDATE", "/ARGS",         "--flag",
                                         "a b", "a/b", "",        R"(C:\my dir\)", "\xC3\xA9t\xC3\xA9"};
    expected.push_back("\xEF\xBF\xBD");  // the byte that was no text
    expected.push_back("/NCRC");
    EXPECT_EQ(installer_record(), expected);
    // The clean-up ran first: the installer saw its mark, and when it ran
    // the program had started no child yet.
    EXPECT_EQ(testing::read_file(record.string() + ".hook"), "ran\n");
    EXPECT_EQ(testing::read_file(marker), "children:\n");
}

TEST_F(Handoff, TheInstallerInheritsOnlyStandardInputOutputAndError) {
    const auto content = dir / "content";
    std::filesystem::create_directories(content);
    std::filesystem::copy_file(QUORVANE_DESCRIPTOR_RECORDER, content / "setup.exe");
    const auto archive = dir / "package.zip";
    ASSERT_EQ(testing::run_command("cd " + shell_quote(content.string()) + " && zip -q -X " +
                                   shell_quote(archive.string()) + " setup.exe"),
              0);
    ASSERT_EQ(run_helper(archive.string(), {}, {}, " HANDOFF_LEAK_DESCRIPTORS=1"), 0)
        << testing::read_file(dir / "helper.err");
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(testing::read_file(record), "0\n1\n2\n");
}

TEST_F(Handoff, StartsMsiexecFromTheSearchPathWhenSystemrootIsUnset) {
    // The Windows Installer package is handed to "msiexec.exe"; here a
    // recording script of that name on the search path stands in for it.
    testing::write_file(bin / "msiexec.exe", recording_installer);
    std::filesystem::permissions(bin / "msiexec.exe", static_cast<std::filesystem::perms>(0755));
    const auto package = dir / "package.msi";
    testing::write_file(package, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12));

    ASSERT_EQ(run_helper(package.string(), {}, {"--flag", "a b"}), 0)
        << testing::read_file(dir / "helper.err");
    const auto msi = only_update_folder() / "Quorvane-0.2.0-installer.msi";
    EXPECT_EQ(testing::read_file(msi), testing::read_file(package));
    // msiexec reads its command line by rules of its own; the stand-in
    // splits it by the usual program rules, which is what arrives here.
    EXPECT_EQ(installer_record(),
              (std::vector<std::string>{"/i", msi.string(), "/passive", "/promptrestart",
                                        "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=--flag \"a", "b\""}));
    EXPECT_EQ(testing::read_file(record.string() + ".hook"), "ran\n");
}

TEST_F(Handoff, EndsWithZeroWhenTheInstallerCannotStart) {
    // An executable package is written out but cannot run here: the start
    // fails and the process still ends with status 0 after its clean-up.
    const auto package = dir / "package.exe";
    testing::write_file(package, std::string("MZ\x90\x00 not runnable", 16));
    ASSERT_EQ(run_helper(package.string(), {}, {}), 0) << testing::read_file(dir / "helper.err");
    const auto folder = only_update_folder();
    EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"Quorvane-0.2.0-installer.exe"});
    EXPECT_EQ(testing::read_file(folder / "Quorvane-0.2.0-installer.exe"), testing::read_file(package));
    EXPECT_EQ(testing::read_file(marker), "children:\n");
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(Handoff, ReturnsTheErrorForAPackageItCannotUse) {
    const auto package = dir / "package.pdf";
    testing::write_file(package, "%PDF-1.7");
    EXPECT_EQ(run_helper(package.string(), {}, {}), 3);
    EXPECT_EQ(testing::read_file(dir / "helper.err"),
              std::to_string(static_cast<int>(UpdateErrorKind::PackageFormat)) +
                  ": invalid updater binary format\n");
    EXPECT_TRUE(testing::folder_entries(tmp).empty());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace quorvane::updates

namespace quorvane::updates {
namespace {

// The words a genuine 0.2.0 package is signed with.
const std::string release_0_2_0 = testing::MinisignSigner::release_comment("0.2.0");

TEST_F(Handoff, DownloadsVerifiesAndStartsTheInstallerInOneGo) {
    const auto archive = testing::read_bytes(zip_with_installer("setup.exe"));
    quorvane::testing::LocalServer server;
    server.serve_bytes("/Quorvane_0.2.0_x64-setup.nsis.zip", std::string(archive.begin(), archive.end()));
    testing::MinisignSigner signer;
    const std::string environment =
        " HANDOFF_SIGNATURE=" +
        shell_quote(testing::encode_base64(signer.sign(archive, true, release_0_2_0))) +
        " HANDOFF_PUBKEY=" + shell_quote(signer.pubkey_base64());

    ASSERT_EQ(
        run_helper(server.url("/Quorvane_0.2.0_x64-setup.nsis.zip"), {}, {"--flag", "a b"}, environment), 0)
        << testing::read_file(dir / "helper.err");
    EXPECT_EQ(testing::folder_entries(only_update_folder()),
              (std::vector<std::string>{"readme.txt", "setup.exe"}));
    EXPECT_EQ(installer_record(),
              (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--flag", "a b"}));
    EXPECT_EQ(testing::read_file(marker), "children:\n");
}

// In this process: every case below ends in an error, so nothing ends the
// test run. The user's temporary folder is pointed at a private one first.
class DownloadAndInstallFailure : public ::testing::Test {
protected:
    // The signers' folders must not be in the private temporary folder.
    static void SetUpTestSuite() {
        signer = std::make_unique<testing::MinisignSigner>();
        other_signer = std::make_unique<testing::MinisignSigner>();
    }
    static void TearDownTestSuite() {
        signer.reset();
        other_signer.reset();
    }

    void SetUp() override {
        update = quorvane::updates::testing::offered_update();
        update.pubkey = signer->pubkey_base64();
        update.download_url = server.url("/package");
        update.before_exit = [this] { ++before_exit_calls; };
    }

    UpdateError install() {
        DownloadEvents events;
        events.on_progress = [this](std::uint64_t piece, std::optional<std::uint64_t>) { received += piece; };
        events.on_finished = [this] { ++finished_calls; };
        return download_and_install_update(update, events, stop, {});
    }

    void serve(const std::vector<std::uint8_t>& package) {
        server.serve_bytes("/package", std::string(package.begin(), package.end()));
    }

    // Set before the server's thread exists.
    static quorvane::testing::ScopedEnvironment private_environment(const testing::TempDir& temp) {
        auto environment = quorvane::testing::ScopedEnvironment::without_proxy_variables();
        environment.set("TMPDIR", temp.path().string());
        return environment;
    }

    testing::TempDir temp;
    quorvane::testing::ScopedEnvironment environment = private_environment(temp);
    quorvane::testing::LocalServer server;
    static inline std::unique_ptr<testing::MinisignSigner> signer;
    static inline std::unique_ptr<testing::MinisignSigner> other_signer;
    AvailableUpdate update;
    StopToken stop;
    std::uint64_t received = 0;
    int finished_calls = 0;
    int before_exit_calls = 0;
};

TEST_F(DownloadAndInstallFailure, WritesNothingWhenThePackageDoesNotMatchItsSignature) {
    auto package = testing::make_zip({testing::ZipEntry::file("setup.exe", "MZ setup")});
    update.signature = testing::encode_base64(signer->sign(package, true, release_0_2_0));
    package[package.size() / 2] ^= 0x20;
    serve(package);

    const UpdateError error = install();
    EXPECT_EQ(error.kind, UpdateErrorKind::Minisign);
    EXPECT_EQ(error.text, "The signature verification failed");
    EXPECT_EQ(received, package.size());
    EXPECT_EQ(finished_calls, 1);
    EXPECT_EQ(before_exit_calls, 0);
    EXPECT_TRUE(testing::folder_entries(temp.path()).empty());
}

TEST_F(DownloadAndInstallFailure, StopsAtTheFirstFailingStepWithItsError) {
    const auto package = testing::make_zip({testing::ZipEntry::file("setup.exe", "MZ setup")});
    const std::vector<std::uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7'};
    struct Case {
        std::string name;
        std::vector<std::uint8_t> served;
        std::string signature;
        std::string url;
        UpdateErrorKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"another key", package, testing::encode_base64(other_signer->sign(package, true, release_0_2_0)),
         "/package", UpdateErrorKind::Minisign,
         "The signature was created with a different key than the one provided"},
        {"not base64", package, "#", "/package", UpdateErrorKind::Base64, "Invalid symbol 35, offset 0."},
        {"legacy signature of a package that is no installer", pdf,
         testing::encode_base64(signer->sign(pdf, false, release_0_2_0)), "/package",
         UpdateErrorKind::PackageFormat, "invalid updater binary format"},
        {"missing package", package, testing::encode_base64(signer->sign(package, true, release_0_2_0)),
         "/missing", UpdateErrorKind::DownloadStatus, "`Download request failed with status: 404 Not Found`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.served);
        update.signature = c.signature;
        update.download_url = server.url(c.url);
        const UpdateError error = install();
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.text, c.text);
        EXPECT_EQ(before_exit_calls, 0);
        EXPECT_TRUE(testing::folder_entries(temp.path()).empty());
    }
}

// "Отмена" is honoured at every step up to the hand-off itself: nothing is
// handed off and whatever the steps wrote for the installer is gone.
TEST_F(DownloadAndInstallFailure, ACancelAtAnyStepAfterTheBodyHandsNothingOffAndRemovesWhatWasWritten) {
    const auto updater_folders = [this] {
        std::size_t count = 0;
        for (const auto& name : testing::folder_entries(temp.path()))
            count += name.starts_with("Quorvane-0.2.0-updater-");
        return count;
    };
    std::string big(4 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto zip = testing::make_zip(
        {testing::ZipEntry::file("data.bin", big), testing::ZipEntry::file("setup.exe", "MZ")});
    std::vector<std::uint8_t> exe = {'M', 'Z'};
    exe.resize(300000, 'x');
    struct Case {
        std::string name;
        std::vector<std::uint8_t> package;
        std::function<bool()> cancelled;
        bool refuse_hand_off = false;
    };
    const std::vector<Case> cases{
        {"while the signature is checked", zip, [this] { return finished_calls > 0; }},
        {"while the archive is unpacked", zip, [&] { return updater_folders() > 0; }},
        {"while the installer file is written", exe, [&] { return updater_folders() > 0; }},
        {"at the hand-off", exe, [] { return false; }, true},
    };
    // A hand-off would end this process with status 0, which reads as a
    // passed test: end it with a failure instead.
    update.before_exit = [] {
        std::fputs("the update was handed off to its installer\n", stderr);
        std::_Exit(3);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished_calls = 0;
        serve(c.package);
        update.signature = testing::encode_base64(signer->sign(c.package, true, release_0_2_0));
        stop = StopToken(c.cancelled);
        int claims = 0;
        update.claim_hand_off = [&] {
            ++claims;
            return !c.refuse_hand_off;
        };
        const UpdateError error = install();
        EXPECT_EQ(error.kind, UpdateErrorKind::Cancelled);
        EXPECT_EQ(error.text, "update download cancelled");
        EXPECT_EQ(finished_calls, 1);
        EXPECT_EQ(claims, c.refuse_hand_off ? 1 : 0);
        EXPECT_EQ(updater_folders(), 0u);
    }
}

// A tmpfs of its own, so a full disk is real and harms nothing else.
// Mounting needs root, which the build root's test runs have.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& where, std::string_view size) : where_(where) {
        std::filesystem::create_directories(where);
        mounted_ = testing::run_command("mount -t tmpfs -o size=" + std::string(size) + " tmpfs " +
                                        shell_quote(where.string()) + " 2>/dev/null") == 0;
    }
    ~SmallDisk() {
        if (mounted_) testing::run_command("umount " + shell_quote(where_.string()));
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

TEST_F(DownloadAndInstallFailure, ADiskTooSmallForThePackageEndsInTheDiskSpaceErrorAndLeavesNothing) {
    SmallDisk disk(temp.path() / "small", "2m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    environment.set("TMPDIR", (temp.path() / "small").string());
    std::vector<std::uint8_t> package = {'M', 'Z'};
    package.resize(4 << 20, 'x');
    update.signature = testing::encode_base64(signer->sign(package, true, release_0_2_0));

    // Announced: refused before any byte is kept.
    serve(package);
    const UpdateError announced = install();
    EXPECT_EQ(announced.kind, UpdateErrorKind::DiskSpace);
    EXPECT_TRUE(announced.text.starts_with("not enough disk space: the update needs 4.2 MB, "))
        << announced.text;
    EXPECT_TRUE(announced.text.ends_with(" MB free")) << announced.text;
    EXPECT_EQ(received, 0u);
    EXPECT_TRUE(testing::folder_entries(temp.path() / "small").empty());

    // Not announced: the disk fills up on the way.
    std::vector<std::string> chunks(16, std::string(256 * 1024, 'x'));
    chunks[0].replace(0, 2, "MZ");
    server.serve_chunks("/chunked", chunks, std::chrono::milliseconds(1));
    update.download_url = server.url("/chunked");
    const UpdateError filled = install();
    EXPECT_EQ(filled.kind, UpdateErrorKind::DiskSpace);
    EXPECT_TRUE(filled.text.starts_with("not enough disk space: the update needs ")) << filled.text;
    EXPECT_EQ(finished_calls, 0);
    EXPECT_EQ(before_exit_calls, 0);
    EXPECT_TRUE(testing::folder_entries(temp.path() / "small").empty());
}

}  // namespace
}  // namespace quorvane::updates
