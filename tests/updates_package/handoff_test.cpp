// Runs the real hand-off in a child process, against a real installer: a
// shell script inside a real ZIP archive that records what it received.

#include "updates/update_types.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::updates {
namespace {

using testing::TempDir;
using testing::shell_quote;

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

class Handoff : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directories(bin);
    }

    // Runs the helper with a private HOME, TMPDIR and search path and returns
    // its exit status.
    int run_helper(const std::filesystem::path& package, const std::vector<std::string>& installer_args,
                   const std::vector<std::string>& handed_on) {
        std::string command = "env -u SYSTEMROOT HOME=" + shell_quote(home.string()) +
                              " TMPDIR=" + shell_quote(tmp.string()) +
                              " PATH=" + shell_quote(bin.string() + ":/usr/bin:/bin") +
                              " HANDOFF_MARKER=" + shell_quote(marker.string()) +
                              " HANDOFF_RECORD=" + shell_quote(record.string()) + " " +
                              shell_quote(QUORVANE_HANDOFF_HELPER) + " " + shell_quote(package.string()) + " " +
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
        EXPECT_TRUE(std::regex_match(names[0], std::regex("Quorvane-0\\.2\\.0-updater-[A-Za-z0-9]{6}"))) << names[0];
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
                                       shell_quote(archive.string()) + " " + shell_quote(std::string(installer_name)) +
                                       " readme.txt"),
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
    const std::vector<std::string> handed_on = {"--flag", "a b", "a/b", "", R"(say "hi")", R"(C:\my dir\)",
                                                "\xC3\xA9t\xC3\xA9", "\xFF"};
    ASSERT_EQ(run_helper(zip_with_installer("setup.exe"), {"/NCRC"}, handed_on), 0)
        << testing::read_file(dir / "helper.err");

    const auto folder = only_update_folder();
    EXPECT_EQ(testing::folder_entries(folder), (std::vector<std::string>{"readme.txt", "setup.exe"}));

    std::vector<std::string> expected = {"/P", "/R", "/UPDATE", "/ARGS"};
    expected.insert(expected.end(), handed_on.begin(), handed_on.end() - 1);
    expected.push_back("\xEF\xBF\xBD");  // the byte that was no text
    expected.push_back("/NCRC");
    EXPECT_EQ(installer_record(), expected);
    // The clean-up ran first: the installer saw its mark, and when it ran
    // the program had started no child yet.
    EXPECT_EQ(testing::read_file(record.string() + ".hook"), "ran\n");
    EXPECT_EQ(testing::read_file(marker), "children:\n");
}

TEST_F(Handoff, StartsMsiexecFromTheSearchPathWhenSystemrootIsUnset) {
    // The Windows Installer package is handed to "msiexec.exe"; here a
    // recording script of that name on the search path stands in for it.
    testing::write_file(bin / "msiexec.exe", recording_installer);
    std::filesystem::permissions(bin / "msiexec.exe", static_cast<std::filesystem::perms>(0755));
    const auto package = dir / "package.msi";
    testing::write_file(package, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12));

    ASSERT_EQ(run_helper(package, {}, {"--flag", "a b"}), 0) << testing::read_file(dir / "helper.err");
    const auto msi = only_update_folder() / "Quorvane-0.2.0-installer.msi";
    EXPECT_EQ(testing::read_file(msi), testing::read_file(package));
    // msiexec reads its command line by rules of its own; the stand-in
    // splits it by the usual program rules, which is what arrives here.
    EXPECT_EQ(installer_record(), (std::vector<std::string>{"/i", msi.string(), "/passive", "/promptrestart",
                                                            "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=--flag \"a",
                                                            "b\""}));
    EXPECT_EQ(testing::read_file(record.string() + ".hook"), "ran\n");
}

TEST_F(Handoff, EndsWithZeroWhenTheInstallerCannotStart) {
    // An executable package is written out but cannot run here: the start
    // fails and the process still ends with status 0 after its clean-up.
    const auto package = dir / "package.exe";
    testing::write_file(package, std::string("MZ\x90\x00 not runnable", 16));
    ASSERT_EQ(run_helper(package, {}, {}), 0) << testing::read_file(dir / "helper.err");
    const auto folder = only_update_folder();
    EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"Quorvane-0.2.0-installer.exe"});
    EXPECT_EQ(testing::read_file(folder / "Quorvane-0.2.0-installer.exe"), testing::read_file(package));
    EXPECT_EQ(testing::read_file(marker), "children:\n");
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(Handoff, ReturnsTheErrorForAPackageItCannotUse) {
    const auto package = dir / "package.pdf";
    testing::write_file(package, "%PDF-1.7");
    EXPECT_EQ(run_helper(package, {}, {}), 3);
    EXPECT_EQ(testing::read_file(dir / "helper.err"),
              std::to_string(static_cast<int>(UpdateErrorKind::PackageFormat)) + ": invalid updater binary format\n");
    EXPECT_TRUE(testing::folder_entries(tmp).empty());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace quorvane::updates
