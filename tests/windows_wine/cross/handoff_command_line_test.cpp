// The hand-off as Windows carries it out: ShellExecuteW starts a stand-in
// installer, which records the command line it got. Split as every Windows
// program splits it, that line must give back exactly the arguments the
// program handed on.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <shell/platform.hpp>
#include <string>
#include <vector>

#include "updates/install/installer_command.hpp"
#include "windows_process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace windows_testing;
using quorvane::updates::installer_command;
using quorvane::updates::InstallerKind;
using Args = std::vector<std::string>;

const std::string program_path =
    "C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\AppData\\Local\\Programs\\Quorvane\\quorvane.exe";
const std::string cyrillic_folder =
    "C:"
    "\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1"
    "\x82\xD1\x8B";

// Arguments the program may have been started with, and so must hand on.
const std::vector<Args> handed_on_cases = {
    {},
    {"--flag", "a b"},
    {""},
    {"", "", "x"},
    {"a/b", "/S", "--url=https://host/a?b=c d"},
    {R"(say "hi")", R"(")", R"("")"},
    {R"(C:\my dir\)", R"(C:\dir\)", R"(\\server\share\)", R"(x\\"y)", R"(back\"slash)"},
    {"tab\there", "  leading and trailing  "},
    {cyrillic_folder, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"},
};

class Handoff : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder name with a blank and Cyrillic, as a user's may have.
        folder = fresh_folder("handoff \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
        record = folder / L"record.txt";
        SetEnvironmentVariableW(L"HANDOFF_RECORD", record.wstring().c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"HANDOFF_RECORD", nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Starts the command as the hand-off does and returns the recorded
    // command line.
    std::string start_and_record(const quorvane::updates::InstallerCommand& command) {
        std::filesystem::remove(record);
        shell::platform::start_program(command.program, command.parameters);
        const auto recorded = wait_for_file(record, 20s);
        if (!recorded) ADD_FAILURE() << "the installer did not start: " << command.program;
        return recorded.value_or("");
    }

    std::filesystem::path copy_recorder_to(const std::filesystem::path& target) {
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(own_folder() / L"command_line_recorder.exe", target);
        return target;
    }

    std::filesystem::path folder;
    std::filesystem::path record;
};

std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST_F(Handoff, NsisSetupProgramGetsExactlyTheHandedOnArguments) {
    const auto installer = copy_recorder_to(folder / L"Quorvane-0.2.0-installer.exe");
    for (const auto& handed_on : handed_on_cases) {
        Args launch = {program_path};
        launch.insert(launch.end(), handed_on.begin(), handed_on.end());
        const auto command = installer_command(InstallerKind::Nsis, installer, shell::InstallMode::Passive,
                                               {}, launch, std::nullopt);
        const auto recorded = start_and_record(command);
        const auto split = split_by_system(recorded);
        ASSERT_FALSE(split.empty()) << recorded;
        EXPECT_EQ(std::filesystem::path(widen(split.front())), installer) << recorded;
        // What NSIS itself would misread is withheld; the rest arrives whole.
        Args expected = {"/P", "/R", "/UPDATE", "/ARGS"};
        for (const auto& argument : handed_on)
            if (!quorvane::updates::nsis_would_misread(argument)) expected.push_back(argument);
        EXPECT_EQ(Args(split.begin() + 1, split.end()), expected) << recorded;
    }
}

// msiexec reads LAUNCHAPPARGS as one property: the value inside the outer
// quotes with each doubled quote read as one. That value is the command
// line the updated program is started with.
Args launch_arguments_in(const std::string& recorded) {
    const std::string property = "LAUNCHAPPARGS=\"";
    const auto start = recorded.find(property);
    if (start == std::string::npos || recorded.back() != '"') return {"<no LAUNCHAPPARGS>"};
    const std::string quoted =
        recorded.substr(start + property.size(), recorded.size() - start - property.size() - 1);
    std::string value;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        value += quoted[i];
        if (quoted[i] == '"' && i + 1 < quoted.size() && quoted[i + 1] == '"') ++i;
    }
    auto split = split_by_system("program " + value);
    return Args(split.begin() + 1, split.end());
}

TEST_F(Handoff, WindowsInstallerIsStartedFromSystemRootWithTheHandedOnArguments) {
    const auto msi = folder / L"Quorvane-0.2.0-installer.msi";
    copy_recorder_to(folder / L"system root" / L"System32" / L"msiexec.exe");
    const std::string systemroot = utf8(folder / L"system root");
    // Cases msiexec's doubled-quote form can carry: no argument holding a
    // double quote of its own.
    const std::vector<Args> cases = {{}, {"--flag", "a b"}, {""}, {"a/b", "--url=x y"}, {cyrillic_folder}};
    for (const auto& handed_on : cases) {
        Args launch = {program_path};
        launch.insert(launch.end(), handed_on.begin(), handed_on.end());
        const auto command = installer_command(InstallerKind::WindowsInstaller, msi,
                                               shell::InstallMode::Passive, {}, launch, systemroot);
        const auto recorded = start_and_record(command);
        const auto split = split_by_system(recorded);
        ASSERT_GE(split.size(), 6u) << recorded;
        EXPECT_EQ(std::filesystem::path(widen(split[0])),
                  folder / L"system root" / L"System32" / L"msiexec.exe");
        EXPECT_EQ(Args(split.begin() + 1, split.begin() + 6),
                  (Args{"/i", utf8(msi), "/passive", "/promptrestart", "AUTOLAUNCHAPP=True"}))
            << recorded;
        EXPECT_EQ(launch_arguments_in(recorded), handed_on) << recorded;
    }
}

}  // namespace
