// The shell's start-up contract, run for real on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <quorvane/testing/window_watch.hpp>
#include <shell/app_handle.hpp>
#include <shell/builder.hpp>
#include <string>
#include <vector>

#include "test_config.hpp"

namespace {

// No display is needed, and Chromium will not sandbox itself as root.
const bool environment_ready = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The last argument 0 keeps a value the caller has already set. The lambda runs while the
    // file's globals are initialised, so both variables are in place before a test starts Qt.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
}();

// Held through a shared_ptr, because services and hooks are moved into the builder while the test
// still reads the entries after the run.
struct Journal {
    std::vector<std::string> entries;
};

class RecordingService : public shell::Service {
public:
    RecordingService(std::string name, std::shared_ptr<Journal> journal, bool fails = false)
        : name_(std::move(name)), journal_(std::move(journal)), fails_(fails) {}
    std::string_view name() const override { return name_; }
    shell::Result<> initialize(const shell::AppHandle&) override {
        // Written before the refusal is decided, so a service that fails still leaves its entry
        // and the journal shows how far start-up came.
        journal_->entries.push_back("init " + name_);
        if (fails_) return shell::fail("refused");
        return {};
    }

private:
    std::string name_;
    std::shared_ptr<Journal> journal_;
    bool fails_;
};

// The state handed to the builder; hooks look it up by this type alone, so the type serves as the
// key.
struct Counter {
    std::atomic<int> value{0};
};

// Consumes the builder and returns the exit code, or -1 when start-up failed. A test that needs
// the error text passes out, which receives the whole result.
int run(shell::Builder builder, shell::AppConfig config = config_with_window(),
        shell::Result<int>* out = nullptr) {
    std::string program = "shell-test";
    // Qt keeps referring to the argument array while the application lives, so the array and its
    // writable string stay in this frame until the run is over. The closing null is not counted in
    // the 1 passed along.
    char* argv[] = {program.data(), nullptr};
    auto result = std::move(builder).run(std::move(config), 1, argv);
    if (out) *out = result;
    return result ? *result : -1;
}

TEST(Builder, InitialisesServicesInOrderThenCreatesWindowsThenRunsSetupAndExitsWithItsCode) {
    auto journal = std::make_shared<Journal>();
    shell::Builder builder;
    builder.service(std::make_unique<RecordingService>("first", journal))
        .service(std::make_unique<RecordingService>("second", journal))
        .service(std::make_unique<RecordingService>("third", journal))
        .manage(std::make_shared<Counter>())
        .setup([journal](const shell::AppHandle& app) -> shell::Result<> {
            // The label comes from config_with_window. The entry differs when the window is not
            // there yet, so the journal also proves that windows exist before the hook runs.
            journal->entries.push_back(app.get_window("main") ? "setup sees main" : "setup without main");
            app.state<Counter>().value = 7;
            // A second lookup reads what the first one wrote: "state 7" shows that both reach the
            // same object and not a copy.
            journal->entries.push_back("state " + std::to_string(app.state<Counter>().value.load()));
            // Asked for from within the hook; 3 is neither the usual 0 nor the helper's -1, so it
            // can only come from here.
            app.exit(3);
            return {};
        });
    EXPECT_EQ(run(std::move(builder)), 3);
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"init first", "init second", "init third",
                                                          "setup sees main", "state 7"}));
}

TEST(Builder, FailingServiceStopsStartUpBeforeLaterServices) {
    auto journal = std::make_shared<Journal>();
    shell::Builder builder;
    builder.service(std::make_unique<RecordingService>("first", journal, true))
        .service(std::make_unique<RecordingService>("second", journal));
    // Starts as a success, so the assertion below holds only if the run really stored an error.
    shell::Result<int> result = 0;
    run(std::move(builder), config_with_window(), &result);
    ASSERT_FALSE(result);
    // The message joins the service's own name() with the reason it returned.
    EXPECT_EQ(result.error().message, "the first service failed to start: refused");
    EXPECT_EQ(journal->entries, std::vector<std::string>{"init first"});
}

TEST(Builder, SecondStateOfOneTypeIsAnError) {
    shell::Builder builder;
    // The second call still chains like the first; the error comes out only as the result of the
    // run.
    builder.manage(std::make_shared<Counter>()).manage(std::make_shared<Counter>());
    shell::Result<int> result = 0;
    run(std::move(builder), config_with_window(), &result);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("already managed"), std::string::npos);
}

// The program's own check of the endpoints is tested with the program's
// start-up; here, any refusal by the update service stops start-up the same way.
TEST(Builder, RefusingUpdateServiceStopsStartUpBeforeAnyWindow) {
    // The setup hook here never asks for an exit, so a shell that wrongly started would otherwise
    // stay in its event loop instead of failing the checks below.
    quorvane::testing::end_event_loop_at_first_window();
    auto setup_runs = std::make_shared<std::atomic<int>>(0);
    shell::Builder builder;
    auto refuse_plain_http = [](const shell::UpdaterSettings& settings) -> shell::Result<> {
        for (const auto& endpoint : settings.endpoints) {
            if (endpoint.starts_with("http:"))
                return shell::fail(
                    "The configured updater endpoint must use a secure protocol like `https`.");
        }
        return {};
    };
    builder.service(shell::update_service(refuse_plain_http))
        .setup([setup_runs](const shell::AppHandle&) -> shell::Result<> {
            ++*setup_runs;
            return {};
        });
    auto config = config_with_window();
    // The acceptable endpoint stands first, so the refusal shows that the check went past it to
    // the second.
    config.updater.endpoints = {"https://ok.example/latest.json", "http://plain.example/latest.json"};
    shell::Result<int> result = 0;
    run(std::move(builder), std::move(config), &result);
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error().message,
        "the updater service failed to start: The configured updater endpoint must use a secure protocol "
        "like `https`.");
    EXPECT_EQ(quorvane::testing::top_level_widgets_seen(), 0);
    EXPECT_EQ(*setup_runs, 0);
}

TEST(Builder, ResolverThatTheWebViewRefusesStopsStartUpBeforeAnyWindow) {
#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
    GTEST_SKIP() << "this Qt takes no resolver of its own";
#else
    quorvane::testing::end_event_loop_at_first_window();
    // One is a well-formed address with the wrong scheme, the other is no address at all; both
    // must end in the same message.
    for (const std::string resolver : {"http://plain.example/dns-query", "not a template"}) {
        SCOPED_TRACE(resolver);
        // A fresh counter for each round, so a hook run in one round cannot be mistaken for one in
        // the other.
        auto setup_runs = std::make_shared<std::atomic<int>>(0);
        shell::Builder builder;
        builder.setup([setup_runs](const shell::AppHandle&) -> shell::Result<> {
            ++*setup_runs;
            return {};
        });
        auto config = config_with_window();
        // The resolver reaches the shell only through the window's browser arguments, so they have
        // to be examined before that window is created.
        config.windows[0].browser_args = {"--dns-over-https-mode=secure",
                                          "--dns-over-https-templates=" + resolver};
        shell::Result<int> result = 0;
        run(std::move(builder), std::move(config), &result);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "the web view refused the DNS-over-HTTPS resolvers " + resolver);
        EXPECT_EQ(quorvane::testing::top_level_widgets_seen(), 0);
        EXPECT_EQ(*setup_runs, 0);
    }
#endif
}

// The watch that the two tests above rely on does see a hidden window.
TEST(Builder, AHiddenWindowIsSeenByTheWindowWatch) {
    quorvane::testing::end_event_loop_at_first_window();
    shell::Builder builder;
    shell::Result<int> result = 0;
    // No hook calls exit, so this run returns because the watch ends the event loop. The result
    // itself is not checked, only the count of widgets.
    run(std::move(builder), config_with_window(), &result);
    EXPECT_GE(quorvane::testing::top_level_widgets_seen(), 1);
}

TEST(Builder, FailingSetupHookIsFatal) {
    shell::Builder builder;
    // The hook's reason appears after a fixed prefix, and the run returns an error instead of
    // entering normal operation.
    builder.setup([](const shell::AppHandle&) -> shell::Result<> { return shell::fail("no tray"); });
    shell::Result<int> result = 0;
    run(std::move(builder), config_with_window(), &result);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "setting up the application failed: no tray");
}

TEST(Builder, WorkerTaskWaitsForADialogWhileTheEventLoopStaysLive) {
    // The task blocks on a dialog; the event loop must keep running a timer
    // that closes the dialog with Esc, and the task then sees a refusal.
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    // Kept apart from the outcome: a refusal alone could also come from a dialog that never
    // appeared. The outcome starts at -1, so 0 means that the task really received an answer.
    auto shown = std::make_shared<std::atomic<bool>>(false);
    shell::Builder builder;
    builder.setup([outcome, shown](const shell::AppHandle& app) -> shell::Result<> {
        // Owned by the application object, which deletes it at the end; the hook returns long
        // before the timer is done.
        auto* closer = new QTimer(QCoreApplication::instance());
        QObject::connect(closer, &QTimer::timeout, [shown] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                // The dialog appears at a moment the test cannot know, so each tick searches the
                // top-level widgets for a visible message box and does nothing until there is one.
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    *shown = true;
                    box->reject();
                }
            }
        });
        closer->start(100);
        // The task captures copies of the handle and the shared outcome, because it outlives the
        // hook call whose parameters they come from.
        app.spawn([app, outcome] {
            shell::MessageDialog dialog{"Title", "Question?", shell::MessageKind::Info,
                                        shell::MessageDialog::Choice{"Yes", "No"}};
            *outcome = app.show_message_and_wait(dialog) ? 1 : 0;
            // Reached only once the dialog has been answered and the outcome stored, so the run
            // cannot end before the value checked below is there.
            app.exit(0);
        });
        return {};
    });
    shell::Result<int> result = 0;
    EXPECT_EQ(run(std::move(builder), config_with_window(), &result), 0)
        << (result ? "" : result.error().message);
    EXPECT_TRUE(*shown);
    EXPECT_EQ(*outcome, 0);
}

}  // namespace
