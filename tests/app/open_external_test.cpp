// The program's one page command and the handlers that only need a runtime.
#include "lib/external_links.hpp"
#include "lib/tray_menu.hpp"
#include "lib/window_lifecycle.hpp"

#include <quorvane/testing/fake_runtime.hpp>
#include <shell/app_handle.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using RecordingRuntime = quorvane::testing::FakeRuntime;

// The reply a command gave. An empty ok means that no reply came, which is different from a
// refusal, where ok is false.
struct Answer {
    std::optional<bool> ok;
    nlohmann::json payload;
};

// Runs one command through the program's handler and collects its reply. The callback writes to a
// local variable by reference, so the handler has to reply before this function returns. Pass
// handled to learn whether the handler took the command at all.
Answer call(const std::shared_ptr<RecordingRuntime>& runtime, const std::string& command, nlohmann::json args,
            bool* handled = nullptr) {
    Answer answer;
    shell::Invocation invocation(shell::AppHandle(runtime), command, std::move(args), {},
                                 [&](bool ok, nlohmann::json payload) {
                                     answer.ok = ok;
                                     answer.payload = std::move(payload);
                                 });
    bool was_handled = quorvane::handle_command(invocation);
    if (handled) *handled = was_handled;
    return answer;
}

// The recorded call must hold the address exactly as given: an upper-case scheme, an IPv6 host
// with a port, a punycode host and percent escapes are neither normalised nor decoded. Success
// carries a null payload.
TEST(OpenExternal, OpensWebAddressesUnchanged) {
    for (std::string url : {"https://example.org/path?q=1#f", "http://example.org", "HTTPS://Example.org/A",
                            "http://[::1]:8080/x", "https://xn--80ak6aa92e.com/%D0%B0", "http://127.0.0.1/"}) {
        auto runtime = std::make_shared<RecordingRuntime>();
        auto answer = call(runtime, "open_external", {{"url", url}});
        EXPECT_EQ(answer.ok, true) << url;
        EXPECT_TRUE(answer.payload.is_null());
        EXPECT_EQ(runtime->calls, std::vector<std::string>{"open " + url});
    }
}

TEST(OpenExternal, RefusesEverythingElseAndOpensNothing) {
    const std::vector<nlohmann::json> bad = {
        {{"url", "/etc/passwd"}},          {{"url", "C:\\Windows\\notepad.exe"}},
        {{"url", "file:///etc/passwd"}},   {{"url", "mailto:someone@example.org"}},
        {{"url", "javascript:alert(1)"}},  {{"url", "https://"}},
        {{"url", "not an address"}},       {{"url", "https://exa mple.org/"}},
        {{"url", "ftp://example.org/"}},   {{"url", 42}},
        {{"url", "http://a:b"}},           {{"url", "http://[::1"}},
        {{"url", "http://exa<mple>.com/"}}, {{"url", "https://\u202Egnp.exe"}},
        {{"url", "https://exa\u202Emple.com/gnp.exe"}}, {{"url", "http://example.org:99999/"}},
        {{"url", "https:example.org"}},    {{"url", "http://"}},
        {{"url", "//example.org/"}},       {{"url", "example.org"}},
        {{"url", "https://example.org/\n"}}, {{"url", std::string("https://exa\0mple.org", 21)}},
        {{"url", nullptr}},
        nlohmann::json::object(),          {{"address", "https://example.org"}},
    };
    for (const auto& args : bad) {
        // Each case gets its own runtime, so an empty call list speaks for this case alone.
        auto runtime = std::make_shared<RecordingRuntime>();
        auto answer = call(runtime, "open_external", args);
        EXPECT_EQ(answer.ok, false) << args.dump();
        EXPECT_TRUE(answer.payload.is_string());
        EXPECT_TRUE(runtime->calls.empty()) << args.dump();
    }
}

TEST(OpenExternal, PassesTheSystemsErrorBack) {
    auto runtime = std::make_shared<RecordingRuntime>();
    // The fake runtime now fails to open anything with this text, which must reach the page word
    // for word as the payload of a failed reply.
    runtime->open_error = "no application is set up to open https://example.org";
    auto answer = call(runtime, "open_external", {{"url", "https://example.org"}});
    EXPECT_EQ(answer.ok, false);
    EXPECT_EQ(answer.payload, "no application is set up to open https://example.org");
}

TEST(CommandHandler, DeclinesOtherCommands) {
    auto runtime = std::make_shared<RecordingRuntime>();
    // It starts as true, so the false expected below can only have been written by the call.
    bool handled = true;
    // "open" is the beginning of "open_external", so this also shows that the handler compares
    // whole names. A declined command must be left without a reply as well as without any effect.
    auto answer = call(runtime, "open", {{"url", "https://example.org"}}, &handled);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(answer.ok.has_value());
    EXPECT_TRUE(runtime->calls.empty());
}

TEST(WindowHandlers, OrderOfOperations) {
    // One user action, whether the main window is visible beforehand, and the exact runtime calls
    // that must follow.
    struct Case {
        const char* what;
        std::function<void(const shell::AppHandle&)> act;
        bool shown;
        std::vector<std::string> expected;
    };
    using shell::ButtonState;
    using shell::MouseButton;
    using shell::TrayEvent;
    auto click = [](TrayEvent::Kind kind, MouseButton button, ButtonState state) {
        // The lambda captures by value because it is run from the table long after the parameters
        // of click are gone.
        return [=](const shell::AppHandle& app) { quorvane::on_tray_click(app, TrayEvent{kind, button, state}); };
    };
    // The lists are compared in order, and the order differs by action: a second launch shows the
    // window before it unminimizes it, while the tray does the reverse. A left click toggles the
    // window on release only; if the press acted too, one click would hide the window and bring it
    // back. Other buttons, double clicks, pointer movement and unknown menu entries must make no
    // call.
    const std::vector<Case> cases = {
        {"second launch", [](auto& app) { quorvane::on_second_launch(app, {"--x"}, "/tmp"); }, false,
         {"show main", "unminimize main", "focus main"}},
        {"menu show", [](auto& app) { quorvane::on_tray_menu(app, "show"); }, false,
         {"unminimize main", "show main", "focus main"}},
        {"menu hide", [](auto& app) { quorvane::on_tray_menu(app, "hide"); }, true, {"hide main"}},
        {"menu quit", [](auto& app) { quorvane::on_tray_menu(app, "quit"); }, true, {"exit 0"}},
        {"menu unknown", [](auto& app) { quorvane::on_tray_menu(app, "other"); }, true, {}},
        {"left release, shown", click(TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Released), true,
         {"hide main"}},
        {"left release, hidden", click(TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Released), false,
         {"unminimize main", "show main", "focus main"}},
        {"left press", click(TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Pressed), true, {}},
        {"right release", click(TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Released), true, {}},
        {"middle release", click(TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Released), true, {}},
        {"double click", click(TrayEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Released), true, {}},
        {"pointer entered", click(TrayEvent::Kind::Enter, MouseButton::Left, ButtonState::Released), true, {}},
    };
    for (const auto& c : cases) {
        auto runtime = std::make_shared<RecordingRuntime>();
        // This must be set before the action runs, since the tray click picks between hiding and
        // showing by it.
        runtime->shown = c.shown;
        c.act(shell::AppHandle(runtime));
        EXPECT_EQ(runtime->calls, c.expected) << c.what;
    }
}

// Each of these actions makes runtime calls when the main window exists, as the table above shows.
// Without the window they must return quietly and not even ask for a show or a focus.
TEST(WindowHandlers, NothingHappensWithoutTheMainWindow) {
    auto runtime = std::make_shared<RecordingRuntime>();
    runtime->has_main = false;
    shell::AppHandle app(runtime);
    quorvane::on_second_launch(app, {}, "");
    quorvane::on_tray_menu(app, "show");
    quorvane::on_tray_menu(app, "hide");
    quorvane::on_tray_click(app, {shell::TrayEvent::Kind::Click, shell::MouseButton::Left,
                                  shell::ButtonState::Released});
    EXPECT_TRUE(runtime->calls.empty());
}

// Closing the window only hides it: the handler has to prevent the close as well as hide, or the
// window would be gone when the tray wants to show it again.
TEST(WindowHandlers, CloseRequestHidesAndVetoes) {
    auto runtime = std::make_shared<RecordingRuntime>();
    shell::Window window(shell::AppHandle(runtime), "main");
    shell::WindowEvent close;
    close.kind = shell::WindowEvent::Kind::CloseRequested;
    quorvane::on_window_event(window, close);
    EXPECT_TRUE(close.close_prevented());
    EXPECT_EQ(runtime->calls, std::vector<std::string>{"hide main"});

    shell::WindowEvent focus;
    focus.kind = shell::WindowEvent::Kind::Focused;
    quorvane::on_window_event(window, focus);
    EXPECT_FALSE(focus.close_prevented());
    // The runtime is shared with the close request, so a count of one means that the focus event
    // added nothing to the earlier "hide main".
    EXPECT_EQ(runtime->calls.size(), 1u);
}

}  // namespace
