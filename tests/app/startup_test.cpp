// The program's own start-up wiring, run for real on Qt's offscreen platform
// with its compiled-in configuration changed only where a test says so.
#include "lib/startup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <quorvane/testing/window_watch.hpp>
#include <string>
#include <vector>

#include "lib/configuration.hpp"

namespace {

using quorvane::testing::ScopedEnvironment;

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // No display is needed, and Chromium will not sandbox itself as root.
        environment.set("QT_QPA_PLATFORM", "offscreen");
        if (::geteuid() == 0) environment.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // The program's store, lock and caches go to a home of the test's own.
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            std::filesystem::create_directories(home.path() / name);
            environment.set(name, (home.path() / name).string());
        }
        ::chmod((home.path() / "XDG_RUNTIME_DIR").c_str(), 0700);
        // Nothing the program starts can stop a run that goes too far.
        quorvane::testing::end_event_loop_at_first_window();
    }

    shell::Result<int> run_with_endpoints(std::vector<std::string> endpoints) {
        auto config = quorvane::build_configuration();
        EXPECT_TRUE(config) << config.error().message;
        if (!config) return shell::fail("no configuration");
        config->identity.identifier = "ru.quorvane.start-up-test";
        config->updater.endpoints = std::move(endpoints);
        std::string program = "quorvane";
        char* argv[] = {program.data(), nullptr};
        return quorvane::assemble_application().run(std::move(*config), 1, argv);
    }

    TempFolder home;
    ScopedEnvironment environment = ScopedEnvironment::without_proxy_variables();
};

TEST_F(StartUp, PlainHttpUpdateEndpointStopsStartUpBeforeAnyWindow) {
    const auto result =
        run_with_endpoints({"https://ok.example/latest.json", "http://plain.example/latest.json"});
    ASSERT_FALSE(result) << "start-up went on to the event loop";
    EXPECT_EQ(
        result.error().message,
        "the updater service failed to start: The configured updater endpoint must use a secure protocol "
        "like `https`.");
    EXPECT_EQ(quorvane::testing::top_level_widgets_seen(), 0);
}

// The same wiring with an acceptable endpoint does make the window, so the
// watch above would have seen one.
TEST_F(StartUp, SecureUpdateEndpointLetsStartUpMakeTheWindow) {
    const int port = quorvane::testing::unused_loopback_port();
    run_with_endpoints({"https://127.0.0.1:" + std::to_string(port) + "/latest.json"});
    EXPECT_GE(quorvane::testing::top_level_widgets_seen(), 1);
}

}  // namespace
