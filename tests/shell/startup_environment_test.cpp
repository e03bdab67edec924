// What the start-up takes from the environment: no key log for TLS secrets,
// no switches for the web view, and no display platform that serves the
// window to the network.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <shell/app_handle.hpp>
#include <shell/builder.hpp>
#include <string>
#include <vector>

#include "core/display_platform.hpp"
#include "test_config.hpp"

namespace {

// The name comes back as it was written, with blanks and options removed: "xcb; Vnc:port=1" splits
// at the semicolon, and its second part becomes "Vnc". Only whole names match, so "vncx" and
// "xvnc" give nothing.
TEST(NetworkDisplayPlatform, FoundAnywhereInTheListWhateverItsCaseAndOptions) {
    struct Case {
        std::string platforms;
        std::optional<std::string> served;
    };
    const std::vector<Case> cases = {
        {"vnc", "vnc"},
        {"VNC", "VNC"},
        {" vnc ", "vnc"},
        {"vnc:size=800x600:port=5901", "vnc"},
        {"xcb;vnc", "vnc"},
        {"xcb; Vnc:port=1", "Vnc"},
        {"webgl:port=8080", "webgl"},
        {"xcb", std::nullopt},
        {"offscreen", std::nullopt},
        {"wayland;xcb", std::nullopt},
        {"", std::nullopt},
        {";;", std::nullopt},
        {"vncx", std::nullopt},
        {"xvnc", std::nullopt},
        {"xcb:vnc", std::nullopt},  // an option of xcb, not a platform
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::detail::network_display_platform(c.platforms), c.served) << c.platforms;
}

// Returns the full result, since the tests here need the error text as well as the exit code.
shell::Result<int> run(shell::Builder builder) {
    std::string program = "shell-test";
    char* argv[] = {program.data(), nullptr};
    return std::move(builder).run(config_with_window(), 1, argv);
}

// A listening TCP socket completes the connection without its program calling accept, so a
// successful connect is enough to show a listener on the loopback address.
bool someone_listens_on(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Socket addresses hold port and host in network byte order, hence the conversions here and on
    // the next line.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// The address is zero-initialised and its port left at 0, which makes bind choose an unused one;
// getsockname then tells which.
int free_port() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Goes in as the size of the buffer and comes back as the size written, so it must be set
    // before the call.
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

TEST(StartupEnvironment, APlatformThatServesTheWindowToTheNetworkStopsStartUpBeforeAnything) {
    // Picked at run time so that the probe at the end asks about the very port named in the
    // platform's options.
    const int port = free_port();
    ::setenv("QT_QPA_PLATFORM", ("vnc:size=640x480:port=" + std::to_string(port)).c_str(), 1);
    auto set_up = std::make_shared<bool>(false);
    shell::Builder builder;
    builder.setup([set_up](const shell::AppHandle& app) -> shell::Result<> {
        *set_up = true;
        // Lets a shell that started after all end by itself, so the test fails on its result
        // instead of hanging.
        app.exit(0);
        return {};
    });
    const auto result = run(std::move(builder));
    ASSERT_FALSE(result) << "started with exit code " << *result;
    // The quotes are part of the search: the message has to name the platform alone, without the
    // size and port options that followed it.
    EXPECT_NE(result.error().message.find("\"vnc\""), std::string::npos) << result.error().message;
    EXPECT_FALSE(*set_up);
    EXPECT_FALSE(someone_listens_on(port));
}

TEST(StartupEnvironment, NeitherTheWebViewNorTheUpdaterSeesTheKeyLogOrSwitchVariables) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    const std::vector<std::string> names = {"SSLKEYLOGFILE", "QTWEBENGINE_CHROMIUM_FLAGS",
                                            "QTWEBENGINE_REMOTE_DEBUGGING"};
    // All three are really set beforehand, overwriting earlier values, so their absence in the
    // hook can only come from the start-up.
    for (const auto& name : names) ::setenv(name.c_str(), "/tmp/quorvane-test-must-not-exist", 1);
    auto seen = std::make_shared<std::vector<std::string>>();
    shell::Builder builder;
    // The setup hook runs after the window and its web view exist; any
    // HTTP client starts later still.
    builder.setup([seen, names](const shell::AppHandle& app) -> shell::Result<> {
        // A null pointer means the variable is gone, not merely empty. Names still present are
        // collected, so a failure lists which ones survived.
        for (const auto& name : names)
            if (std::getenv(name.c_str()) != nullptr) seen->push_back(name);
        app.exit(4);
        return {};
    });
    const auto result = run(std::move(builder));
    ASSERT_TRUE(result) << result.error().message;
    // An empty list alone would also fit a hook that never ran; the exit code 4, set only in the
    // hook, rules that out.
    EXPECT_EQ(*result, 4);
    EXPECT_EQ(*seen, std::vector<std::string>{});
}

}  // namespace
