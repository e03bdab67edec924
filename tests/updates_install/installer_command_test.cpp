/*
 * Checks how the command line for an installer is put together, comparing plain strings, so no
 * installer is started. The first tests pin the two escaping functions, one for NSIS setup
 * programs and one for a property of the Windows Installer, and split the NSIS result again to
 * show that the arguments survive. The later tests call installer_command, which places such
 * escaped arguments among the switches, and check its program, its parameters and the positions of
 * the arguments it held back. The two kinds differ in quoting, in argument order and in whether
 * something is withheld, so a change for one must not leak into the other.
 */
#include "updates/install/installer_command.hpp"

#include <gtest/gtest.h>

#include <shell/platform.hpp>
#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

using shell::InstallMode;
using Args = std::vector<std::string>;

// Stands as element 0 of the launch arguments. It never appears in the expected parameters:
// handing on starts at element 1.
const std::string program_path = "C:\\Program Files\\Quorvane\\Quorvane.exe";
const std::filesystem::path nsis_installer =
    "C:\\Temp\\Quorvane-0.2.0-updater-k3F9aQ\\Quorvane-0.2.0-installer.exe";
const std::filesystem::path msi_installer =
    "C:\\Temp\\Quorvane-0.2.0-updater-k3F9aQ\\Quorvane-0.2.0-installer.msi";

TEST(EscapeNsisArgument, QuotesWhereNeededAndProtectsQuotes) {
    // A blank, a tab, a slash or an empty argument calls for enclosing quotes; an inner quote
    // alone does not. Backslashes count only before a quote: n of them become 2n+1, so one
    // backslash and a quote turn into three backslashes and a quote, and two turn into five. At
    // the end of an enclosed argument they are doubled, or the last one would escape the closing
    // quote.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--flag", "--flag"},
        {"a b", R"("a b")"},
        {"a\tb", "\"a\tb\""},
        {"a/b", R"("a/b")"},
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(q"uote)", R"(q\"uote)"},
        {R"(back\"slash)", R"(back\\\"slash)"},
        {R"(two\\"x)", R"(two\\\\\"x)"},
        {R"(C:\dir\)", R"(C:\dir\)"},           // not enclosed: trailing backslash kept
        {R"(C:\my dir\)", R"("C:\my dir\\")"},  // enclosed: doubled before the closing quote
        {R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
        {R"(a\b)", R"(a\b)"},
        {"\xFF", "\xEF\xBF\xBD"},  // not text: replaced
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(escape_nsis_argument(argument), expected) << argument;
}

// The byte that is not text is left out of this list, since its replacement could not compare
// equal to the original after the round trip.
TEST(EscapeNsisArgument, SurvivesTheWindowsArgumentSplitting) {
    const Args arguments = {"--flag",      "a b",
                            "a/b",         "",
                            R"(say "hi")", R"(C:\my dir\)",
                            R"(C:\dir\)",  R"(x\\"y)",
                            "tab\there",   R"(\\server\share)",
                            R"("")",       "\xC3\xA9t\xC3\xA9"};
    std::string joined;
    // An empty argument still adds a pair of quotes, so it comes back as an element of its own
    // instead of vanishing between two blanks.
    for (const auto& argument : arguments)
        joined += (joined.empty() ? "" : " ") + escape_nsis_argument(argument);
    EXPECT_EQ(shell::platform::split_windows_command_line(joined), arguments) << joined;
}

TEST(EscapeWindowsInstallerArgument, DoublesQuotesInsideTheProperty) {
    // The result sits inside the quotes of LAUNCHAPPARGS="...", so each quote is written twice.
    // Enclosing a b gives two quotes on either side, and a quote within the argument becomes four,
    // one doubling for each level. With a leading dash and an equals sign, only the part after the
    // first equals sign is enclosed: -KEY=a=b c keeps -KEY= bare.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--flag", "--flag"},
        {"a/b", "a/b"},
        {"", R"("""")"},
        {"a b", R"(""a b"")"},
        {"a\tb", "a\tb"},  // only blanks and quotes matter here
        {R"(q"uote)", R"(""q""""uote"")"},
        {"-KEY=value with blanks", R"(-KEY=""value with blanks"")"},
        {"-KEY=a=b c", R"(-KEY=""a=b c"")"},
        {R"(-K="v")", R"(-K=""""""v"""""")"},
        {"-noequals here", R"(""-noequals here"")"},
        {"KEY=value with blanks", R"(""KEY=value with blanks"")"},
        {"-KEY=value", "-KEY=value"},
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(escape_windows_installer_argument(argument), expected) << argument;
}

// One call of installer_command, from kind to systemroot, followed by the program and parameters
// it must give.
struct CommandCase {
    std::string name;
    InstallerKind kind;
    InstallMode mode;
    Args installer_args;
    Args launch_args;
    std::optional<std::string> systemroot;
    std::string program;
    std::string parameters;
};

TEST(InstallerCommand, BuildsTheCommandLineForEachInstallerAndMode) {
    // Quoted here because the package path is part of the parameters; the NSIS path below is the
    // program itself and stays bare.
    const std::string msi_path = R"("C:\Temp\Quorvane-0.2.0-updater-k3F9aQ\Quorvane-0.2.0-installer.msi")";
    const std::string nsis_program = R"(C:\Temp\Quorvane-0.2.0-updater-k3F9aQ\Quorvane-0.2.0-installer.exe)";
    // Order matters. For NSIS the handed-on arguments follow /ARGS and the installer's own come
    // last; for the Windows Installer its own come before AUTOLAUNCHAPP and the handed-on ones end
    // the line inside LAUNCHAPPARGS. Installer arguments are passed as they are, without escaping.
    const std::vector<CommandCase> cases = {
        {"nsis passive, no arguments",
         InstallerKind::Nsis,
         InstallMode::Passive,
         {},
         {program_path},
         "C:\\Windows",
         nsis_program,
         "/P /R /UPDATE /ARGS"},
        {"nsis quiet",
         InstallerKind::Nsis,
         InstallMode::Quiet,
         {},
         {program_path},
         std::nullopt,
         nsis_program,
         "/S /R /UPDATE /ARGS"},
        {"nsis basic UI",
         InstallerKind::Nsis,
         InstallMode::BasicUi,
         {},
         {program_path},
         std::nullopt,
         nsis_program,
         "/UPDATE /ARGS"},
        {"nsis without even a program path",
         InstallerKind::Nsis,
         InstallMode::Passive,
         {},
         {},
         std::nullopt,
         nsis_program,
         "/P /R /UPDATE /ARGS"},
        {"nsis handed-on arguments, then installer arguments",
         InstallerKind::Nsis,
         InstallMode::Passive,
         {"/NCRC", "/D=C:\\Apps"},
         {program_path, "--flag", "a b", "a/b", ""},
         std::nullopt,
         nsis_program,
         R"(/P /R /UPDATE /ARGS --flag "a b" "a/b" "" /NCRC /D=C:\Apps)"},
        {"nsis trailing backslashes",
         InstallerKind::Nsis,
         InstallMode::Passive,
         {},
         {program_path, R"(C:\my dir\)", R"(C:\dir\)"},
         std::nullopt,
         nsis_program,
         R"(/P /R /UPDATE /ARGS "C:\my dir\\" C:\dir\)"},
        {"msi passive, no arguments",
         InstallerKind::WindowsInstaller,
         InstallMode::Passive,
         {},
         {program_path},
         "C:\\Windows",
         R"(C:\Windows\System32\msiexec.exe)",
         "/i " + msi_path + R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"msi without SYSTEMROOT",
         InstallerKind::WindowsInstaller,
         InstallMode::Passive,
         {},
         {program_path},
         std::nullopt,
         "msiexec.exe",
         "/i " + msi_path + R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"msi quiet",
         InstallerKind::WindowsInstaller,
         InstallMode::Quiet,
         {},
         {program_path},
         std::nullopt,
         "msiexec.exe",
         "/i " + msi_path + R"( /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"msi basic UI",
         InstallerKind::WindowsInstaller,
         InstallMode::BasicUi,
         {},
         {program_path},
         std::nullopt,
         "msiexec.exe",
         "/i " + msi_path + R"( /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {"msi with --flag and a b",
         InstallerKind::WindowsInstaller,
         InstallMode::Passive,
         {},
         {program_path, "--flag", "a b"},
         std::nullopt,
         "msiexec.exe",
         "/i " + msi_path + R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""a b""")"},
        {"msi handed-on arguments after the installer arguments",
         InstallerKind::WindowsInstaller,
         InstallMode::Passive,
         {"/l*v", "log.txt"},
         {program_path, "--flag", "a b", "a/b", ""},
         "D:\\WINNT",
         R"(D:\WINNT\System32\msiexec.exe)",
         "/i " + msi_path +
             R"( /passive /promptrestart /l*v log.txt AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""a b"" a/b """"")"},
        {"msi property-style argument with blanks",
         InstallerKind::WindowsInstaller,
         InstallMode::Passive,
         {},
         {program_path, "-KEY=value with blanks", R"(q"uote)"},
         std::nullopt,
         "msiexec.exe",
         "/i " + msi_path +
             R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="-KEY=""value with blanks"" ""q""""uote""")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command =
            installer_command(c.kind, c.kind == InstallerKind::Nsis ? nsis_installer : msi_installer, c.mode,
                              c.installer_args, c.launch_args, c.systemroot);
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.parameters, c.parameters);
        // No case here hands on an argument that NSIS would misread, so the list stays empty for
        // both kinds.
        EXPECT_EQ(command.withheld_arguments, std::vector<std::size_t>{});
    }
}

// NSIS reads its own switches out of its command line before the script
// runs, by rules that no escaping can steer: these arguments would become
// its switches or shift what it takes for the next argument.
TEST(InstallerCommand, WithholdsFromAnNsisSetupProgramWhatItWouldMisread) {
    // True marks an argument to withhold: one with a double quote anywhere, or one that begins
    // with a slash and also holds a blank or tab. So /S now is withheld, while /S and a /S b pass.
    const std::vector<std::pair<std::string, bool>> arguments = {
        {R"(x" /S ")", true},     {R"(x" /D=C:\evil)", true},
        {R"(say "hi")", true},    {R"(")", true},
        {R"("")", true},          {"/S now", true},
        {"/NCRC x", true},        {R"(/D=C:\a b)", true},
        {"/x\ty", true},          {"/S", false},
        {R"(/D=C:\evil)", false}, {"/NCRC", false},
        {"a /S b", false},        {"--flag", false},
        {"a b", false},           {"", false},
        {R"(C:\my dir\)", false}, {"\xC3\xA9t\xC3\xA9 /S", false},
    };
    Args launch = {program_path};
    std::vector<std::size_t> withheld;
    std::string kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& [argument, misread] = arguments[i];
        EXPECT_EQ(nsis_would_misread(argument), misread) << argument;
        launch.push_back(argument);
        // Positions count within the launch arguments, where the program path takes 0, so the
        // argument at i = 0 is reported as 1.
        if (misread)
            withheld.push_back(i + 1);
        else
            kept += " " + escape_nsis_argument(argument);
    }
    const auto command = installer_command(InstallerKind::Nsis, nsis_installer, InstallMode::Passive,
                                           {"/NCRC"}, launch, std::nullopt);
    EXPECT_EQ(command.parameters, "/P /R /UPDATE /ARGS" + kept + " /NCRC");
    EXPECT_EQ(command.withheld_arguments, withheld);
    // What is handed on still reaches the program whole.
    Args expected;
    for (const auto& [argument, misread] : arguments)
        if (!misread) expected.push_back(argument);
    const auto split = shell::platform::split_windows_command_line(command.parameters);
    // Must stop the test when it fails: the range below skips four elements at the front and one
    // at the back, and would be invalid on a shorter list.
    ASSERT_GE(split.size(), 5u);
    // Drops /P /R /UPDATE /ARGS in front and /NCRC at the end, leaving the handed-on arguments
    // alone.
    EXPECT_EQ(Args(split.begin() + 4, split.end() - 1), expected);

    // The Windows Installer reads its properties by other rules: nothing is
    // withheld there.
    const auto msi = installer_command(InstallerKind::WindowsInstaller, msi_installer, InstallMode::Passive,
                                       {}, launch, std::nullopt);
    EXPECT_EQ(msi.withheld_arguments, std::vector<std::size_t>{});
}

}  // namespace
}  // namespace quorvane::updates
