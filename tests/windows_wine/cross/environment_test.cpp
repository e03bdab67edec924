// Environment rules: a variable that is not set is told apart from one set
// to the empty text, and values come back as UTF-8.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <shell/platform.hpp>

#include "core/user_data_dir.hpp"
#include "updates/http/proxy_selection.hpp"
#include "updates/install/installer_command.hpp"
#include "windows_process.hpp"

namespace {

using windows_testing::narrow;
using windows_testing::widen;

TEST(Environment, TellsUnsetFromEmptyAndReadsUtf8) {
    const wchar_t* name = L"QUORVANE_TEST_VARIABLE";
    SetEnvironmentVariableW(name, nullptr);
    EXPECT_EQ(shell::platform::environment("QUORVANE_TEST_VARIABLE"), std::nullopt);

    ASSERT_TRUE(SetEnvironmentVariableW(name, L""));
    EXPECT_EQ(shell::platform::environment("QUORVANE_TEST_VARIABLE"), std::optional<std::string>(""));

    ASSERT_TRUE(SetEnvironmentVariableW(name, L"C:\\Пользователи\\Иван"));
    EXPECT_EQ(shell::platform::environment("QUORVANE_TEST_VARIABLE"),
              std::optional<std::string>(
                  "C:\\\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82"
                  "\xD0\xB5\xD0\xBB\xD0\xB8\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"));

    // Longer than the first guess of any buffer, within the system's limit.
    const std::wstring long_value(30000, L'x');
    ASSERT_TRUE(SetEnvironmentVariableW(name, long_value.c_str()));
    const auto long_read = shell::platform::environment("QUORVANE_TEST_VARIABLE");
    ASSERT_TRUE(long_read);
    EXPECT_EQ(long_read->size(), 30000u);
    EXPECT_EQ(long_read->find_first_not_of('x'), std::string::npos);

    SetEnvironmentVariableW(name, nullptr);
    EXPECT_EQ(shell::platform::environment("QUORVANE_TEST_VARIABLE"), std::nullopt);
}

// The system folder comes from SYSTEMROOT as the process holds it: the fonts
// folder pages may ask for and the Windows Installer the hand-off starts
// must be the real ones, and a relative value is no folder at all.
TEST(Environment, SystemFoldersFollowSystemRoot) {
    const auto systemroot = shell::platform::environment("SYSTEMROOT");
    ASSERT_TRUE(systemroot);

    const auto context = shell::user_path_context("ru.quorvane.desktop");
    ASSERT_TRUE(context) << context.error().message;
    const auto fonts = context->get(shell::BaseDirectory::font);
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->wstring(), (std::filesystem::path(widen(*systemroot)) / L"Fonts").wstring());
    EXPECT_TRUE(std::filesystem::is_directory(*fonts)) << fonts->string();

    const auto msi = quorvane::updates::installer_command(quorvane::updates::InstallerKind::WindowsInstaller,
                                                          "C:\\update.msi", shell::InstallMode::Passive, {},
                                                          {}, shell::platform::environment("SYSTEMROOT"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(widen(msi.program)))) << msi.program;

    for (const wchar_t* value : {L"windows", L""}) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"SYSTEMROOT", value));
        const auto without = shell::user_path_context("ru.quorvane.desktop");
        ASSERT_TRUE(without) << without.error().message;
        EXPECT_FALSE(without->get(shell::BaseDirectory::font)) << narrow(value);
    }
    SetEnvironmentVariableW(L"SYSTEMROOT", widen(*systemroot).c_str());
}

// The update service's proxy comes from the standard variables as the
// process holds them; Windows' names ignore letter case, so the lower-case
// spellings that Unix tools set count too.
TEST(Environment, ProxyVariablesReachTheUpdateService) {
    using quorvane::updates::http::choose_proxy;
    const wchar_t* names[] = {L"HTTPS_PROXY", L"HTTP_PROXY", L"ALL_PROXY", L"NO_PROXY", L"REQUEST_METHOD"};
    for (const wchar_t* name : names) SetEnvironmentVariableW(name, nullptr);

    EXPECT_EQ(choose_proxy("https", std::nullopt).proxy, "");
    SetEnvironmentVariableW(L"https_proxy", L"http://proxy.example:3128");
    SetEnvironmentVariableW(L"no_proxy", L"localhost,.corp");
    auto chosen = choose_proxy("https", std::nullopt);
    EXPECT_EQ(chosen.proxy, "http://proxy.example:3128");
    EXPECT_EQ(chosen.no_proxy, "localhost,.corp");

    // Set but empty counts as not set: the next variable in line applies.
    SetEnvironmentVariableW(L"HTTPS_PROXY", L"");
    SetEnvironmentVariableW(L"ALL_PROXY", L"socks5://all.example:1080");
    EXPECT_EQ(choose_proxy("https", std::nullopt).proxy, "socks5://all.example:1080");

    // Under CGI a request's "Proxy:" header becomes HTTP_PROXY: not trusted.
    SetEnvironmentVariableW(L"HTTP_PROXY", L"http://from-a-request.example");
    EXPECT_EQ(choose_proxy("http", std::nullopt).proxy, "http://from-a-request.example");
    SetEnvironmentVariableW(L"REQUEST_METHOD", L"GET");
    EXPECT_EQ(choose_proxy("http", std::nullopt).proxy, "socks5://all.example:1080");

    EXPECT_EQ(choose_proxy("https", std::string("http://configured.example")).proxy,
              "http://configured.example");
    for (const wchar_t* name : names) SetEnvironmentVariableW(name, nullptr);
}

}  // namespace
