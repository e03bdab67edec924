/*
 * Runs the update flow from start to finish against a local HTTPS server and a scripted shell,
 * then compares the dialogs, log records, progress views and server requests it leaves behind. A
 * test publishes a signed manifest, queues the user's answers in the order the dialogs will take
 * them, and calls `start`, which leaves the check to a runtime task. `finish` joins that task, and
 * it has to come before results the task produces are read, unless the test waits for a dialog or
 * view instead. The fixture shares one server, signing key, data folder and record capture, while
 * several tests build further apps from the same configuration. Parameterised tests repeat what
 * follows an offer for automatic and manual checks.
 */
#include "updates/flow/update_flow.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/signed_manifest.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <quorvane/testing/update_dialog_texts.hpp>
#include <string>
#include <thread>
#include <vector>

#include "captured_records.hpp"
#include "scripted_runtime.hpp"
#include "updates/flow/update_check_state.hpp"
#include "updates/flow/update_log.hpp"

namespace quorvane::updates {
namespace {

using quorvane::testing::LocalServer;
using quorvane::testing::Transport;
using testing::CapturedRecords;
using testing::ShownDialog;

// The paths are relative to the server: `server_.url` turns them into full addresses for manifests
// and configuration, and `count_requests` takes them as they stand.
const std::string manifest_path = "/downloads/desktop/latest.json";
const std::string package_path = "/downloads/desktop/Quorvane_0.2.0_x64-setup.exe";
const std::string delta_package_path = "/downloads/desktop/Quorvane_0.1.0_to_0.2.0_x64-update.exe";
const std::string no_manifest_text = "Could not fetch a valid release JSON from the remote";
// The backquotes belong to the text the user sees, and the comparison is exact.
const std::string download_404_text = "`Download request failed with status: 404 Not Found`";

// Builds a body of exactly 204800 bytes: "MZ" and then 204798 letters running from a to z again
// and again. The size is tested before each append, so the loop stops right at the limit. It is
// large enough to be sent in pieces and to show progress.
std::string make_package() {
    std::string package = "MZ";
    for (int i = 0; package.size() < 200 * 1024; ++i) package += static_cast<char>('a' + i % 26);
    return package;
}

// The update server and the program's side of the flow: a scripted shell
// whose configuration points the update service at the local HTTPS server,
// trusted through the test CA.
class UpdateFlow : public ::testing::Test {
protected:
    // `make_config` runs here, before `app_` exists, and reads `server_` and `signer_`. Both are
    // declared ahead of `app_`, so they are already built.
    UpdateFlow() : app_(testing::make_scripted_app(make_config())) {}

    // A failed ASSERT leaves the test body early, perhaps before its own `finish`. Joining here
    // keeps a task from running on while the fixture's members are destroyed. For a test that has
    // already joined, this is a second join.
    void TearDown() override { finish(); }

    // The version here is the running one that offers are measured against: a manifest for 0.1.0
    // means up to date, one for 0.2.0 leads to an offer. Tests that need other endpoints change
    // the returned copy and build their own app from it.
    shell::AppConfig make_config() const {
        shell::AppConfig config;
        config.identity = {.product_name = "Quorvane",
                           .version = "0.1.0",
                           .identifier = "ru.quorvane.desktop",
                           .description = "Quorvane Desktop"};
        config.updater.endpoints = {server_.url(manifest_path)};
        // The client checks signatures against this signer's key, so a manifest signed by any
        // other signer is refused even when its signature is well formed.
        config.updater.pubkey = signer_.pubkey_base64();
        return config;
    }

    // Returns a fresh value each time, so a test can tighten or lengthen limits on its copy
    // without touching the others.
    static HttpSettings trusting_test_ca() {
        HttpSettings http;
        http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
        // Retries have tests of their own; here a failure is reported at once.
        http.limits.retry_waits = {};
        // Long waits are told in tests of their own; a loaded machine must
        // not add records to the ones counted here.
        http.limits.long_wait = std::chrono::hours(1);
        return http;
    }

    // Returns before the check is over. What the task does is settled only after `finish`, or
    // after one of the runtime's wait calls. A notice that a check is already running is the
    // exception: it is there as soon as this returns.
    void start(bool manual) { start_update_check(app_.handle, manual, trusting_test_ca()); }
    void finish() { app_.runtime->join_tasks(); }
    // May be called before the dialog appears, in which case the answer is kept for it, or while a
    // dialog is waiting. Dialogs shown without waiting, such as the "already running" notice, take
    // no answer.
    void answer(bool accept) { app_.runtime->answer(accept); }
    // Reads the flag in `app_`'s own state. Tests that build another app must read that app's
    // state instead.
    bool in_progress() const { return app_.handle.state<UpdateCheckState>().in_progress.load(); }
    std::vector<ShownDialog> dialogs() const { return app_.runtime->dialogs(); }
    std::vector<testing::Record> records() const { return records_.records(); }

    // Used as a member initialiser, so it is static and gets the folders as arguments instead of
    // reaching into a fixture that is only partly built.
    static quorvane::testing::ScopedEnvironment private_temp(const TempFolder& temp, const TempFolder& data) {
        quorvane::testing::ScopedEnvironment environment;
        environment.set("TMPDIR", temp.path().string());
        // The records the update road keeps between runs stay in the test's
        // own folder, so no test sees another's.
        environment.set("XDG_DATA_HOME", (data.path() / "data").string());
        // The cache gets its own subfolder beside the data, under the same `data_` folder, so
        // `partial_files` finds leftovers in either with one walk.
        environment.set("XDG_CACHE_HOME", (data.path() / "cache").string());
        return environment;
    }
    // Lists just the top level of the temporary folder. A leftover subfolder still counts, since
    // its own name is an entry.
    std::vector<std::string> temp_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Publishes a manifest with a single full package. `signature` is the package's and goes
    // inside the manifest; the manifest itself is signed separately in `serve_manifest`. The
    // publication date is the same for every offer, so a later offer in the same test is not
    // refused as older than the one accepted before.
    void offer(const std::string& version, const std::string& signature) {
        const nlohmann::json manifest = {
            {"version", version},
            {"notes", "Release notes that the offer does not show"},
            {"pub_date", "2025-03-01T12:00:00Z"},
            {"expires", "2100-01-01T00:00:00Z"},
            {"platforms",
             {{"windows-x86_64-nsis", {{"url", server_.url(package_path)}, {"signature", signature}}}}}};
        serve_manifest(manifest_path, manifest.dump());
    }
    // Publishes the body together with its signature made by `signer_`. The client looks for that
    // signature at the manifest's address with ".minisig" added, so serving the body alone counts
    // as unsigned.
    void serve_manifest(const std::string& path, const std::string& body) {
        quorvane::testing::serve_signed_manifest(server_, path, body, signer_);
    }
    // The manifest is properly signed; it is the package signature that was made over other text
    // and would not hold for a real package. Use it where the flow ends before the signature
    // check: nothing newer, a declined offer, a missing package or an endless download.
    void offer_unsigned(const std::string& version) { offer(version, signer_.sign_base64("unused")); }

    // The package's signature with these words in its trusted comment.
    std::string signed_with(const std::string& package, const std::string& comment) const {
        // The signature covers the package's real bytes, so it holds for them. A refusal in the
        // tests that use it comes from the words in the comment, not from the cryptography.
        return quorvane::testing::base64_encode(signer_.sign(
            std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()), true, comment));
    }
    // Offers `version` with both a full package and a delta from 0.1.0,
    // which is what a 0.1.0 client takes.
    void offer_delta(const std::string& version, const std::string& delta_signature) {
        // The full package's entry carries a signature over other text, so a client that wrongly
        // took the full package could not end with the message the delta case expects. The request
        // count for the delta path confirms the choice as well.
        const nlohmann::json manifest = {{"version", version},
                                         {"pub_date", "2025-03-01T12:00:00Z"},
                                         {"expires", "2100-01-01T00:00:00Z"},
                                         {"platforms",
                                          {{"windows-x86_64-nsis",
                                            {{"url", server_.url(package_path)},
                                             {"signature", signer_.sign_base64("unused")},
                                             {"deltas",
                                              {{{"from", "0.1.0"},
                                                {"url", server_.url(delta_package_path)},
                                                {"signature", delta_signature},
                                                {"size", 10}}}}}}}}};
        serve_manifest(manifest_path, manifest.dump());
    }
    // Searches both folders at every depth, because a partly downloaded package could lie in the
    // temporary folder or somewhere under the data and cache folders.
    std::vector<std::filesystem::path> partial_files() const {
        std::vector<std::filesystem::path> found;
        // Pointers are used because a braced list of the folders themselves would need copies of
        // them.
        for (const TempFolder* folder : {&temp_, &data_})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder->path()))
                if (entry.path().filename() == "package.part") found.push_back(entry.path());
        return found;
    }

    // The order of these members matters. The server and signer come first because the
    // configuration is made from them, and `app_` comes last. Destruction runs the other way
    // round, so the app goes while the server, folders, environment and record capture still
    // exist.
    LocalServer server_{Transport::Https};
    quorvane::testing::MinisignSigner signer_;
    // Downloads go to a temporary folder of the test's own, set after the
    // signer has made its keys.
    TempFolder temp_;
    // Kept apart from `temp_` so that a test can demand an empty temporary folder although the
    // record of the accepted manifest stays on disk here.
    TempFolder data_;
    // Has to follow both folders, whose paths it reads, and precede `app_`, so the app starts with
    // the private locations already set.
    quorvane::testing::ScopedEnvironment environment_ = private_temp(temp_, data_);
    // Starts capturing before the app is made. It is shared by every app a test builds, so tests
    // with several runs count from the number of records they had before.
    CapturedRecords records_;
    testing::ScriptedApp app_;
};

// Compares what the user would see, and whether the flow stopped for an answer: `waited` is true
// for offers, results and failures, and false for the "already running" notice.
void expect_dialog(const ShownDialog& shown, const shell::MessageDialog& expected, bool waited) {
    EXPECT_EQ(shown.dialog.title, expected.title);
    EXPECT_EQ(shown.dialog.message, expected.message);
    EXPECT_EQ(shown.dialog.kind, expected.kind);
    EXPECT_EQ(shown.dialog.choice.has_value(), expected.choice.has_value());
    // The presence check above does not end the function when it fails, so both sides are tested
    // again before they are dereferenced.
    if (shown.dialog.choice && expected.choice) {
        EXPECT_EQ(shown.dialog.choice->accept, expected.choice->accept);
        EXPECT_EQ(shown.dialog.choice->decline, expected.choice->decline);
    }
    EXPECT_EQ(shown.waited, waited);
}

const shell::MessageDialog offer_of_0_2_0 = quorvane::testing::update_dialogs::offer("0.2.0");
const shell::MessageDialog up_to_date = quorvane::testing::update_dialogs::up_to_date();
const shell::MessageDialog already_running = quorvane::testing::update_dialogs::already_running();
using quorvane::testing::update_dialogs::check_failure;
using quorvane::testing::update_dialogs::install_failure;

TEST_F(UpdateFlow, AutomaticCheckWithNothingNewerShowsAndWritesNothing) {
    offer_unsigned("0.1.0");
    start(false);
    finish();

    // Shows that the check really took place. Without it, the silence expected below would also
    // pass if nothing had run.
    EXPECT_EQ(server_.count_requests(manifest_path), 1u);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(in_progress());
}

TEST_F(UpdateFlow, ManualCheckWithNothingNewerShowsTheUpToDateNotice) {
    offer_unsigned("0.1.0");
    // The up-to-date notice waits for the user, so it needs an answer even though there is nothing
    // to choose.
    answer(true);
    start(true);
    finish();

    const auto shown = dialogs();
    ASSERT_EQ(shown.size(), 1u);
    expect_dialog(shown[0], up_to_date, true);
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(in_progress());
}

// Every failure reaches the user the same way: a check's as one warning
// record and, for a manual check, the check-failure dialog; an install's as
// one error record and the install-failure dialog; each with the service's
// text unchanged. Servers that accept and then say nothing must not hold the
// flow either: whatever the failure, the flag clears, so the next manual
// check runs at once instead of meeting "already running".
TEST_F(UpdateFlow, ReportsEachFailureWithTheServicesTextAndLetsTheNextCheckRun) {
    using namespace std::chrono_literals;
    using quorvane::testing::RawStep;
    quorvane::testing::RawTcpResponder silent({RawStep::stay_silent()});
    // Announces 5000 bytes, sends 4 and goes quiet, so the failure strikes in the middle of the
    // body, after a good response head.
    quorvane::testing::RawTcpResponder stops_in_body(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nMZab"), RawStep::stay_silent()});
    int closed_port = 0;
    {
        // Started just to obtain a port number. The server is gone at the end of this block, so a
        // connection to that port finds nobody listening.
        LocalServer gone{Transport::Https};
        closed_port = gone.port();
    }
    const std::string unreachable = "https://127.0.0.1:" + std::to_string(closed_port) + manifest_path;
    // The package server stalls; plain http for the package needs the
    // insecure-transport setting.
    serve_manifest("/stalled/latest.json", nlohmann::json{{"version", "0.2.0"},
                                                          {"pub_date", "2025-03-01T12:00:00Z"},
                                                          {"expires", "2100-01-01T00:00:00Z"},
                                                          {"url", stops_in_body.url("/package")},
                                                          {"signature", signer_.sign_base64("unused")}}
                                               .dump());
    // The inner function copies `url`, because it is called from the loop below, long after this
    // call has returned.
    const auto endpoint = [](std::string url) {
        return [url](shell::AppConfig& config) { config.updater.endpoints = {url}; };
    };

    // Tells which half of the flow is meant to fail. It decides the level and text of the record,
    // how many dialogs appear, and how many answers are queued.
    enum class Step { Check, Install };
    struct Case {
        std::string name;
        std::function<void(shell::AppConfig&)> configure;
        bool manual;
        Step step;
        std::string text;                                   // the service's, exactly
        bool public_entry = false;                          // the program's own transport settings
        std::optional<std::string> message = std::nullopt;  // the dialog as the user reads it
    };
    const std::vector<Case> cases{
        {"automatic check, no manifest", endpoint(server_.url("/missing/latest.json")), false, Step::Check,
         no_manifest_text},
        {"manual check, no manifest", endpoint(server_.url("/missing/latest.json")), true, Step::Check,
         no_manifest_text, false,
         "Не удалось проверить наличие обновлений.\n\nCould not fetch a valid release JSON from the remote"},
        {"manual check, nobody listens", endpoint(unreachable), true, Step::Check,
         "error sending request for url (" + unreachable + ")"},
        {"manual check, the server says nothing", endpoint(silent.url(manifest_path)), true, Step::Check,
         "error sending request for url (" + silent.url(manifest_path) + ")"},
        {"automatic check, no endpoints", [](shell::AppConfig& config) { config.updater.endpoints.clear(); },
         false, Step::Check, "Updater does not have any endpoints set.", true},
        {"manual check, no endpoints", [](shell::AppConfig& config) { config.updater.endpoints.clear(); },
         true, Step::Check, "Updater does not have any endpoints set.", true},
        {"accepted offer, the package server stalls",
         [&](shell::AppConfig& config) {
             config.updater.endpoints = {server_.url("/stalled/latest.json")};
             config.updater.dangerous_insecure_transport_protocol = true;
         },
         true, Step::Install,
         "request or response body error for url (" + stops_in_body.url("/package") + ")", false,
         "Не удалось скачать или установить обновление:\nrequest or response body error for url (" +
             stops_in_body.url("/package") + ")"},
    };
    // Short stall limits make the silent server and the one that stops after 4 body bytes fail
    // quickly. With the usual settings the cases would take as long as the normal limits allow.
    HttpSettings http = trusting_test_ca();
    http.limits.stall_window = 400ms;
    http.limits.stall_minimum_bytes = 64;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets an app of its own, so its dialogs and its progress flag start fresh and
        // the dialog counts below are absolute.
        shell::AppConfig config = make_config();
        c.configure(config);
        auto app = testing::make_scripted_app(std::move(config));
        const auto run_check = [&](bool manual) {
            // The cases that use the entry without test settings have no endpoints at all. They
            // fail before any connection, so they do not need the test CA.
            if (c.public_entry) {
                start_update_check(app.handle, manual);
            } else {
                start_update_check(app.handle, manual, http);
            }
            app.runtime->join_tasks();
        };
        const std::size_t records_before = records().size();
        if (c.step == Step::Install) app.runtime->answer(true);              // the offer
        // Answers are queued in the order the dialogs will ask. An install case gets two, a manual
        // check one, and an automatic check none, as it shows no dialog.
        if (c.manual || c.step == Step::Install) app.runtime->answer(true);  // the failure dialog
        run_check(c.manual);

        const auto logged = records();
        // Cuts out this case's records. If 3 were there before and 4 after, `added` holds just the
        // fourth.
        const std::vector<testing::Record> added(logged.begin() + static_cast<std::ptrdiff_t>(records_before),
                                                 logged.end());
        const auto shown = app.runtime->dialogs();
        if (c.step == Step::Check) {
            // Compares the whole list, so one extra record would fail the case, not just a wrong
            // text.
            EXPECT_EQ(added, std::vector{testing::warning("failed to check for updates: " + c.text)});
            ASSERT_EQ(shown.size(), c.manual ? 1u : 0u);
            if (c.manual) expect_dialog(shown[0], check_failure(c.text), true);
        } else {
            // An accepted offer logs the start of the download, and perhaps progress, before it
            // fails. That is why just the last record is compared here.
            ASSERT_FALSE(added.empty());
            EXPECT_EQ(added.back(), testing::error("failed to install update: " + c.text));
            ASSERT_EQ(shown.size(), 2u);
            expect_dialog(shown[0], offer_of_0_2_0, true);
            expect_dialog(shown[1], install_failure(c.text), true);
            EXPECT_EQ(app.runtime->cleanups(), 0u);
        }
        // The expected dialogs come from a shared helper. Some cases also spell out the complete
        // message, so a mistake in the helper's wording cannot hide.
        if (c.message) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back().dialog.message, *c.message);
        }
        EXPECT_FALSE(app.handle.state<UpdateCheckState>().in_progress.load());

        // The next manual check runs: it fails or offers again as the first did.
        const std::size_t shown_before = shown.size();
        app.runtime->answer(c.step == Step::Check);  // the failure dialog, or "Позже" to the offer
        // The repeat is manual even for an automatic case, so exactly one dialog is added either
        // way: the check failure, or the offer, which is declined and therefore leads to no second
        // dialog.
        run_check(true);
        const auto next = app.runtime->dialogs();
        ASSERT_EQ(next.size(), shown_before + 1);
        expect_dialog(next.back(), c.step == Step::Check ? check_failure(c.text) : offer_of_0_2_0, true);
        EXPECT_FALSE(app.handle.state<UpdateCheckState>().in_progress.load());
    }
}

// A manifest the client must not read ends the check like any other check
// failure: the user who asked sees why, an automatic check only logs it;
// nothing is offered. The newest manifest accepted is kept in the user's
// data folder, so an older one is refused in a later run too.
TEST_F(UpdateFlow, RefusesAManifestThatIsUnsignedWronglySignedExpiredOrOlderThanOneAcceptedBefore) {
    // The version equals the running one, so a manifest that passes ends in the up-to-date notice
    // and its package address is never fetched.
    const auto manifest = [](const std::string& pub_date, const std::string& expires) {
        return nlohmann::json{{"version", "0.1.0"},
                              {"pub_date", pub_date},
                              {"expires", expires},
                              {"url", "https://dl.test/q.exe"},
                              {"signature", "c2ln"}}
            .dump();
    };
    // Accepted first: the newest publication this installation has seen.
    serve_manifest(manifest_path, manifest("2025-06-01T00:00:00Z", "2100-01-01T00:00:00Z"));
    answer(true);
    start(true);
    finish();
    ASSERT_EQ(dialogs().size(), 1u);
    expect_dialog(dialogs()[0], up_to_date, true);
    // The folder is named after the configured identifier. The apps built below use the same
    // identifier and data folder, so they find this record as a later run of the program would.
    EXPECT_TRUE(std::filesystem::is_regular_file(data_.path() / "data" / "ru.quorvane.desktop" / "updates" /
                                                 "accepted-manifest.json"));

    // Dated after the accepted manifest and not expired, so the missing signature is the one
    // reason left to refuse it.
    server_.serve_bytes("/unsigned/latest.json", manifest("2025-07-01T00:00:00Z", "2100-01-01T00:00:00Z"),
                        "application/json");
    serve_manifest("/expired/latest.json", manifest("2025-07-01T00:00:00Z", "2025-08-01T00:00:00Z"));
    // One second before the accepted 2025-06-01T00:00:00Z, the closest date that must still be
    // refused at this precision. A manifest with the same date passes, as the tests that offer
    // twice rely on.
    serve_manifest("/older/latest.json", manifest("2025-05-31T23:59:59Z", "2100-01-01T00:00:00Z"));
    server_.serve_bytes("/endless/latest.json", manifest("2025-07-01T00:00:00Z", "2100-01-01T00:00:00Z"),
                        "application/json");
    // The body is fine but its signature never ends, so the client must stop reading by itself.
    server_.serve_endless("/endless/latest.json.minisig");
    // Makes a correct signature with a key the configuration does not name.
    const quorvane::testing::MinisignSigner other_signer;
    quorvane::testing::serve_signed_manifest(server_, "/other-key/latest.json",
                                             manifest("2025-07-01T00:00:00Z", "2100-01-01T00:00:00Z"),
                                             other_signer);
    struct Case {
        std::string path;
        std::string text;
    };
    // The order matters for the older manifest. The ones tried before it are dated 2025-07-01, yet
    // its text must still name 2025-06-01 as the accepted date. A refused manifest that had been
    // remembered would change that text.
    const std::vector<Case> cases{
        {"/unsigned/latest.json",
         "The update manifest is not signed: " + server_.url("/unsigned/latest.json.minisig") +
             " answered 404 Not Found"},
        {"/other-key/latest.json",
         "The update manifest's signature does not hold: The signature was created with a different key "
         "than the one provided"},
        {"/expired/latest.json",
         "The update manifest expired at 2025-08-01T00:00:00Z; the update server must publish a fresh one"},
        {"/older/latest.json",
         "The update manifest was published at 2025-05-31T23:59:59Z, before the one accepted earlier "
         "(2025-06-01T00:00:00Z); an older manifest is not taken again"},
        {"/endless/latest.json",
         "The update manifest's signature could not be fetched: response body too large "
         "for url (" +
             server_.url("/endless/latest.json.minisig") + ")"},
    };
    HttpSettings http = trusting_test_ca();
    // Also limits the signature file, as the text for the endless one shows. A small limit ends
    // that read soon.
    http.limits.manifest_bytes = 64 * 1024;
    for (const Case& c : cases) {
        for (const bool manual : {false, true}) {
            SCOPED_TRACE(c.path + (manual ? " manual" : " automatic"));
            shell::AppConfig config = make_config();
            config.updater.endpoints = {server_.url(c.path)};
            auto app = testing::make_scripted_app(std::move(config));
            const std::size_t records_before = records().size();
            if (manual) app.runtime->answer(true);
            start_update_check(app.handle, manual, http);
            app.runtime->join_tasks();

            const auto logged = records();
            // Both modes must leave exactly one warning with the same text; the dialog is the sole
            // difference between them.
            EXPECT_EQ(std::vector(logged.begin() + static_cast<std::ptrdiff_t>(records_before), logged.end()),
                      std::vector{testing::warning("failed to check for updates: " + c.text)});
            const auto shown = app.runtime->dialogs();
            ASSERT_EQ(shown.size(), manual ? 1u : 0u);
            if (manual) expect_dialog(shown[0], check_failure(c.text), true);
        }
    }
}

TEST_F(UpdateFlow, TwoQuickManualRequestsRunOneCheckAndShowTheNoticeOnce) {
    offer_unsigned("0.1.0");
    // Holding the task keeps the first check in progress for as long as the test needs, so the
    // second request is sure to arrive during it instead of racing with it.
    app_.runtime->hold_tasks();
    start(true);
    start(true);

    EXPECT_TRUE(in_progress());
    EXPECT_EQ(app_.runtime->spawned_tasks(), 1u);
    // The notice is already there although the tasks are held, so the request itself shows it. It
    // must not wait for an answer, or `start` would block here.
    ASSERT_EQ(dialogs().size(), 1u);
    expect_dialog(dialogs()[0], already_running, false);

    // Meant for the up-to-date notice that the released check will show; the "already running"
    // notice took no answer.
    answer(true);
    app_.runtime->release_tasks();
    finish();

    const auto shown = dialogs();
    ASSERT_EQ(shown.size(), 2u);
    expect_dialog(shown[1], up_to_date, true);
    EXPECT_EQ(server_.count_requests(manifest_path), 1u);
    EXPECT_FALSE(in_progress());
}

TEST_F(UpdateFlow, AnAutomaticRequestDuringACheckIsDroppedSilently) {
    offer_unsigned("0.1.0");
    app_.runtime->hold_tasks();
    start(true);
    start(false);

    EXPECT_EQ(app_.runtime->spawned_tasks(), 1u);
    EXPECT_TRUE(dialogs().empty());

    answer(true);
    // There is no explicit release here: the test counts on the join letting the held task run.
    finish();
    EXPECT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(server_.count_requests(manifest_path), 1u);
    EXPECT_FALSE(in_progress());
}

TEST_F(UpdateFlow, AManualRequestWhileTheOfferIsOpenGetsTheNoticeAndLeavesTheOfferAlone) {
    offer_unsigned("0.2.0");
    start(false);
    // The offer is shown from the task, so the test has to wait until it is on screen before the
    // second request can meet it.
    ASSERT_TRUE(app_.runtime->wait_for_dialogs(1));
    expect_dialog(dialogs()[0], offer_of_0_2_0, true);

    start(true);
    ASSERT_EQ(dialogs().size(), 2u);
    expect_dialog(dialogs()[1], already_running, false);
    EXPECT_TRUE(in_progress());
    EXPECT_EQ(app_.runtime->spawned_tasks(), 1u);

    // Goes to the offer, which is still waiting. Had the notice disturbed the offer, the dialog
    // count below would differ or the task would not end.
    answer(false);
    finish();
    EXPECT_EQ(dialogs().size(), 2u);
    EXPECT_FALSE(in_progress());
}

// What follows an offer is the same after an automatic and a manual check.
class UpdateOffer : public UpdateFlow, public ::testing::WithParamInterface<bool> {
protected:
    // The suite's parameter: false runs the test after an automatic check, true after a manual
    // one.
    bool manual() const { return GetParam(); }

    // After the first offer went away, a manual check offers the same update again.
    void expect_the_next_manual_check_to_offer_again() {
        // Expects exactly one dialog so far, already answered, and an app in which the user has
        // not quit. The new offer is declined so that the task can end.
        answer(false);
        start(true);
        finish();
        // A failure here leaves just this helper; the calling test goes on with its remaining
        // checks.
        ASSERT_EQ(dialogs().size(), 2u);
        expect_dialog(dialogs()[1], offer_of_0_2_0, true);
    }
};

TEST_P(UpdateOffer, DeclineLeavesNoRecordAndTheNextManualCheckOffersAgain) {
    offer_unsigned("0.2.0");
    answer(false);
    start(manual());
    finish();

    ASSERT_EQ(dialogs().size(), 1u);
    expect_dialog(dialogs()[0], offer_of_0_2_0, true);
    // The button texts are written out here, since the helper's dialog on its own would not reveal
    // a wrong label shared by both sides.
    EXPECT_EQ(dialogs()[0].dialog.choice->accept, "Скачать и установить");
    EXPECT_EQ(dialogs()[0].dialog.choice->decline, "Позже");
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(server_.count_requests(package_path), 0u);
    EXPECT_FALSE(in_progress());

    expect_the_next_manual_check_to_offer_again();
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(in_progress());
}

TEST_P(UpdateOffer, AcceptWhenThePackageIsMissingShowsTheInstallFailure) {
    offer_unsigned("0.2.0");
    server_.serve_status(package_path, 404);
    answer(true);  // the offer
    answer(true);  // the install-failure dialog
    start(manual());
    finish();

    const auto shown = dialogs();
    ASSERT_EQ(shown.size(), 2u);
    expect_dialog(shown[0], offer_of_0_2_0, true);
    EXPECT_EQ(shown[1].dialog.message,
              "Не удалось скачать или установить обновление:\n`Download request failed with status: 404 Not "
              "Found`");
    expect_dialog(shown[1], install_failure(download_404_text), true);
    // The list is complete: a 404 has no package to download, so neither progress nor "update
    // download finished" may be logged between the start and the error.
    EXPECT_EQ(records(), (std::vector{testing::info("downloading Quorvane update 0.2.0"),
                                      testing::error("failed to install update: " + download_404_text)}));
    EXPECT_EQ(server_.count_requests(package_path), 1u);
    EXPECT_EQ(app_.runtime->cleanups(), 0u);
    EXPECT_FALSE(in_progress());
}

TEST_P(UpdateOffer, AcceptWithABadSignatureReportsProgressThenTheInstallFailure) {
    const std::string package = make_package();
    std::string tampered = package;
    // Flips one bit in the middle and keeps the length. The download therefore still runs to 100
    // %, and the fault comes to light only when the signature is checked.
    tampered[tampered.size() / 2] ^= 0x01;
    offer("0.2.0", signer_.sign_release_base64(package, "0.2.0"));
    server_.serve_bytes(package_path, tampered);
    answer(true);
    answer(true);
    start(manual());
    finish();

    const auto shown = dialogs();
    ASSERT_EQ(shown.size(), 2u);
    expect_dialog(shown[1], install_failure("The signature verification failed"), true);

    const auto logged = records();
    // The shortest valid run has four records: start, one progress record, finished and error.
    // This also keeps the indexes counted from the end within range.
    ASSERT_GE(logged.size(), 4u);
    EXPECT_EQ(logged.front(), testing::info("downloading Quorvane update 0.2.0"));
    EXPECT_EQ(logged[logged.size() - 2], testing::info("update download finished"));
    EXPECT_EQ(logged.back(), testing::error("failed to install update: The signature verification failed"));
    // Between them only progress records, rising, the last at exactly 100 %
    // since the server announced the true length.
    int last_percentage = 0;
    // Skips the first record and the last two. With four records only index 1 is examined.
    for (std::size_t i = 1; i + 2 < logged.size(); ++i) {
        int percentage = -1;
        ASSERT_EQ(std::sscanf(logged[i].text.c_str(), "downloaded update: %d%%", &percentage), 1)
            << logged[i].text;
        EXPECT_EQ(logged[i].level, spdlog::level::info);
        // `sscanf` reports success once the number is read, whatever comes after it. Rebuilding
        // the text catches a missing percent sign or extra characters.
        EXPECT_EQ(logged[i].text, "downloaded update: " + std::to_string(percentage) + "%");
        // Records come at least 10 points apart, except that 100 may follow sooner: 30 after 20
        // passes, 25 after 20 fails, 100 after 95 passes.
        EXPECT_TRUE(percentage == 100 || percentage >= last_percentage + 10)
            << percentage << " after " << last_percentage;
        last_percentage = percentage;
    }
    EXPECT_EQ(logged[logged.size() - 3].text, "downloaded update: 100%");
    EXPECT_EQ(app_.runtime->cleanups(), 0u);
    EXPECT_FALSE(in_progress());

    // The download was shown in a progress window, closed before the failure dialog.
    const auto windows = app_.runtime->progress_windows();
    ASSERT_EQ(windows.size(), 1u);
    const auto& views = windows[0].views;
    // At least the connecting, downloading and signature views, which the checks on the front,
    // second and last view depend on.
    ASSERT_GE(views.size(), 3u);
    EXPECT_TRUE(windows[0].closed);
    for (const auto& view : views) {
        EXPECT_EQ(view.title, "Обновление Quorvane");
        EXPECT_EQ(view.cancel_label, "Отмена");
    }
    EXPECT_EQ(views.front().message, "Подключение к серверу обновлений…");
    EXPECT_EQ(views[1].message, "Загрузка обновления Quorvane 0.2.0…");
    EXPECT_EQ(views.back().message, "Проверка подписи…");
    EXPECT_EQ(views.back().percent, 100);
    // 204800 bytes are about 0.195 MB when counted in units of 1048576 bytes. The expected text
    // cuts this to 0,1; rounding would give 0,2.
    EXPECT_EQ(views.back().detail, "0,1 из 0,1 МБ");
    int last_shown = -1;
    // Leaves out the connecting view and the signature view. Equal percentages in a row are
    // allowed here, as the window may be redrawn more often than the log is written.
    for (std::size_t i = 1; i + 1 < views.size(); ++i) {
        ASSERT_TRUE(views[i].percent.has_value());
        EXPECT_GE(*views[i].percent, last_shown);
        last_shown = *views[i].percent;
    }
}

TEST_P(UpdateOffer, CancelStopsTheDownloadQuietlyAndTheNextCheckOffersAgain) {
    offer_unsigned("0.2.0");
    server_.serve_endless(package_path);
    answer(true);  // the offer; nothing else may wait for an answer
    start(manual());
    // Three views mean the window has moved past connecting and the download has begun. Cancelling
    // earlier would test a different moment, and the endless body cannot finish by itself.
    ASSERT_TRUE(app_.runtime->wait_for_progress_views(3));
    EXPECT_TRUE(in_progress());
    app_.runtime->cancel_progress();
    finish();

    ASSERT_EQ(dialogs().size(), 1u);  // the offer only: no error dialog
    const auto logged = records();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged.front(), testing::info("downloading Quorvane update 0.2.0"));
    EXPECT_EQ(logged.back(), testing::info("update download cancelled"));
    for (const auto& record : logged) EXPECT_NE(record.level, spdlog::level::err) << record.text;
    const auto windows = app_.runtime->progress_windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0].closed);
    EXPECT_EQ(windows[0].views.back().percent, std::nullopt);  // chunked: no length announced
    EXPECT_EQ(app_.runtime->cleanups(), 0u);
    EXPECT_FALSE(in_progress());

    // A cancel applies to one download only, unlike quitting, after which no further check starts.
    expect_the_next_manual_check_to_offer_again();
}

// A genuine package signed for another release must not pass for the
// offered one: each is refused after its download like a bad signature,
// with a text that says what the signature is for, and nothing is handed
// off or kept.
TEST_F(UpdateFlow, RefusesAGenuinePackageWhoseSignedWordsNameAnotherRelease) {
    const std::string package = make_package();
    // Both paths serve the same bytes, and each case signs those bytes, so the signature holds and
    // the words in its comment alone decide.
    server_.serve_bytes(package_path, package);
    server_.serve_bytes(delta_package_path, package);
    const std::string ours = "product:ru.quorvane.desktop\tplatform:windows-x86_64-nsis";
    const std::string release_009 =
        "timestamp:1700000000\tfile:Quorvane_0.0.9_x64-setup.exe\t" + ours + "\tversion:0.0.9\thashed";
    struct Case {
        std::string name;
        std::string offered;
        std::string comment;
        bool delta;
        std::string text;
    };
    // The platform case names a beginning of the right platform, which shows that the whole name
    // has to match. It also separates its words by blanks where the others use tabs. A comment
    // with no version at all is refused too, not waved through.
    const std::vector<Case> cases{
        {"an older release relabelled as a much newer one", "9.9.9", release_009, false,
         "The signature is for Quorvane 0.0.9, not for the offered 9.9.9"},
        {"an older release relabelled as the next one", "0.2.0", release_009, false,
         "The signature is for Quorvane 0.0.9, not for the offered 0.2.0"},
        {"another product", "0.2.0", "product:ru.other.app\tplatform:windows-x86_64-nsis\tversion:0.2.0",
         false, "The signature is for the product ru.other.app, not for ru.quorvane.desktop"},
        {"another platform, words separated by blanks", "0.2.0",
         "product:ru.quorvane.desktop platform:windows-x86_64 version:0.2.0", false,
         "The signature is for the platform windows-x86_64, not for windows-x86_64-nsis"},
        {"a delta from another version", "0.2.0", ours + "\tversion:0.2.0\tfrom:0.0.5", true,
         "The signature is for a delta package from Quorvane 0.0.5, not from the running 0.1.0"},
        {"a delta's signature on the full package", "0.2.0", ours + "\tversion:0.2.0\tfrom:0.1.0", false,
         "The signature is for a delta package from Quorvane 0.1.0, not for the full package of 0.2.0"},
        {"a comment without the words", "0.2.0", "timestamp:1700000000\tfile:package", false,
         "The signature does not name the release it was made for (no `version:` in its trusted comment), "
         "so it cannot vouch for this update"},
    };
    app_.runtime->forbid_hand_off();
    // The cases share one app and one publication date. The offer can go from 9.9.9 down to 0.2.0
    // because a manifest's age is judged by its date, not by its version.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.delta) {
            offer_delta(c.offered, signed_with(package, c.comment));
        } else {
            offer(c.offered, signed_with(package, c.comment));
        }
        // Dialogs pile up across the cases, so each one counts its two, the offer and the failure,
        // from here.
        const std::size_t shown_before = dialogs().size();
        answer(true);  // the offer
        answer(true);  // the install-failure dialog
        start(true);
        finish();

        const auto shown = dialogs();
        ASSERT_EQ(shown.size(), shown_before + 2);
        expect_dialog(shown[shown_before], quorvane::testing::update_dialogs::offer(c.offered), true);
        expect_dialog(shown.back(), install_failure(c.text), true);
        EXPECT_EQ(records().back(), testing::error("failed to install update: " + c.text));
        EXPECT_EQ(app_.runtime->cleanups(), 0u);
        EXPECT_EQ(partial_files(), std::vector<std::filesystem::path>{});
        EXPECT_FALSE(in_progress());
    }
    // The one delta case fetched the delta, and the case that puts a delta's signature on the full
    // package did not.
    EXPECT_EQ(server_.count_requests(delta_package_path), 1u);
}

TEST_F(UpdateFlow, CancelWhileTheSignatureIsCheckedHandsNothingOffAndLeavesNothing) {
    const std::string package = make_package();
    // Everything about this package is genuine, so the cancel is the only thing that can keep it
    // from being handed off.
    offer("0.2.0", signer_.sign_release_base64(package, "0.2.0"));
    server_.serve_bytes(package_path, package);
    app_.runtime->forbid_hand_off();
    // "Отмена" pressed once the body has arrived, as the window says so.
    app_.runtime->cancel_when_shown("Проверка подписи…");
    answer(true);
    start(true);
    finish();

    ASSERT_EQ(dialogs().size(), 1u);  // the offer only: no error dialog
    const auto logged = records();
    ASSERT_GE(logged.size(), 3u);
    // The download had completed before the cancel, so the finished record must come first,
    // followed by the cancelled one.
    EXPECT_EQ(logged[logged.size() - 2], testing::info("update download finished"));
    EXPECT_EQ(logged.back(), testing::info("update download cancelled"));
    for (const auto& record : logged) EXPECT_NE(record.level, spdlog::level::err) << record.text;
    EXPECT_EQ(app_.runtime->cleanups(), 0u);
    EXPECT_FALSE(in_progress());
    EXPECT_EQ(temp_entries(), std::vector<std::string>{});
}

TEST_F(UpdateFlow, QuittingDuringTheDownloadStopsTheUpdateAndHandsNothingOff) {
    const std::string package = make_package();
    offer("0.2.0", signer_.sign_release_base64(package, "0.2.0"));
    // The server sends the package slowly, its last bytes well after the
    // user has quit.
    std::vector<std::string> pieces;
    // 204800 / 8 is 25600, which divides evenly, so there are eight pieces. With 300 ms between
    // them the transfer takes about two seconds, leaving time to quit partway.
    for (std::size_t at = 0; at < package.size(); at += package.size() / 8)
        pieces.push_back(package.substr(at, package.size() / 8));
    server_.serve_chunks(package_path, pieces, std::chrono::milliseconds(300));
    app_.runtime->forbid_hand_off();
    answer(true);
    start(false);
    // The second view belongs to the download, so quitting falls after the connection message and
    // while the body is still on its way.
    ASSERT_TRUE(app_.runtime->wait_for_progress_views(2));
    stop_update_for_quit(app_.handle);  // "Выход"
    finish();

    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(records().back(), testing::info("update download cancelled"));
    EXPECT_EQ(app_.runtime->cleanups(), 0u);
    EXPECT_FALSE(in_progress());

    // Nothing starts once the user has quit: a check asked for then ends
    // before it asks the server, and quietly.
    start(true);
    finish();
    EXPECT_EQ(dialogs().size(), 1u);
    // Still the single request from the first check. The manual one after quitting ended before it
    // reached the server.
    EXPECT_EQ(server_.count_requests(manifest_path), 1u);
    EXPECT_EQ(records().back(), testing::info("update check stopped"));
    EXPECT_EQ(app_.runtime->progress_windows().size(), 1u);
    EXPECT_EQ(app_.runtime->cleanups(), 0u);
}

TEST_F(UpdateFlow, AnOfferAcceptedAfterQuittingStartsNothing) {
    const std::string package = make_package();
    offer("0.2.0", signer_.sign_release_base64(package, "0.2.0"));
    server_.serve_bytes(package_path, package);
    app_.runtime->forbid_hand_off();
    start(false);
    // Quitting has to happen while the offer is open. The flow must then look at the quit again
    // after the answer, not just before it shows the dialog.
    ASSERT_TRUE(app_.runtime->wait_for_dialogs(1));  // the offer waits for its answer
    stop_update_for_quit(app_.handle);               // "Выход"
    // Lets the waiting task go on with a yes, the answer that would normally start the download.
    answer(true);
    finish();

    ASSERT_EQ(dialogs().size(), 1u);
    expect_dialog(dialogs()[0], offer_of_0_2_0, true);
    EXPECT_TRUE(app_.runtime->progress_windows().empty());
    EXPECT_EQ(server_.count_requests(package_path), 0u);
    EXPECT_EQ(app_.runtime->cleanups(), 0u);
    EXPECT_EQ(partial_files(), std::vector<std::filesystem::path>{});
    EXPECT_FALSE(in_progress());
}

// A check has no cancel of its own, but quitting stops it: against a server
// that never answers, with time-outs of two minutes, far longer than the
// test waits, the check ends as soon as the user quits, with neither a
// dialog nor a warning.
TEST_F(UpdateFlow, QuittingDuringTheCheckEndsItAtOnceAndQuietly) {
    using namespace std::chrono_literals;
    const quorvane::testing::RawTcpResponder silent({quorvane::testing::RawStep::stay_silent()});
    shell::AppConfig config = make_config();
    // The silent endpoint comes first so that the check hangs there. The second would show, by its
    // request count, whether the flow moved on to the next endpoint after the quit.
    config.updater.endpoints = {silent.url(manifest_path), server_.url(manifest_path)};
    auto app = testing::make_scripted_app(std::move(config));
    HttpSettings http = trusting_test_ca();
    http.limits.connect_timeout = 2min;
    http.limits.stall_window = 2min;
    start_update_check(app.handle, true, http);
    // Waits until the request has actually arrived, so that quitting interrupts a check waiting
    // for its response. The 20 seconds merely keep a broken run from looping for ever.
    const auto asked_by = std::chrono::steady_clock::now() + 20s;
    while (silent.request_heads().empty() && std::chrono::steady_clock::now() < asked_by)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(silent.request_heads().empty());

    const auto quit_at = std::chrono::steady_clock::now();
    stop_update_for_quit(app.handle);  // "Выход"
    app.runtime->join_tasks();
    // Ten seconds leaves room for a slow machine and is still far below the two-minute limits, so
    // a check that merely ran into its time-out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - quit_at, 10s);

    EXPECT_TRUE(app.runtime->dialogs().empty());
    EXPECT_EQ(records(), std::vector{testing::info("update check stopped")});
    // The endpoint after the silent one is not asked any more.
    EXPECT_EQ(server_.count_requests(manifest_path), 0u);
    EXPECT_FALSE(app.handle.state<UpdateCheckState>().in_progress.load());
}

// Without this the parameterised tests would not run. The function gives each run a readable
// suffix in place of a number.
INSTANTIATE_TEST_SUITE_P(BothModes, UpdateOffer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "manual" : "automatic";
                         });

TEST(UpdateFlowEntryPoints, ReportCheckFailureShowsADialogOnlyWhenAsked) {
    CapturedRecords records;
    auto app = testing::make_scripted_app(shell::AppConfig{});
    const std::string text = "odd {} text";  // passed through, never used as a format

    report_check_failure(app.handle, false, text);
    EXPECT_TRUE(app.runtime->dialogs().empty());

    // Has to be queued first: no task is joined here, and the call itself waits on the dialog.
    app.runtime->answer(false);  // the answer does not matter
    report_check_failure(app.handle, true, text);
    ASSERT_EQ(app.runtime->dialogs().size(), 1u);
    expect_dialog(app.runtime->dialogs()[0], check_failure(text), true);
    // Two calls, two warnings: the record is written whether or not a dialog was asked for.
    EXPECT_EQ(records.records(), (std::vector{testing::warning("failed to check for updates: " + text),
                                              testing::warning("failed to check for updates: " + text)}));
}

// The registry keeps one logger of this name for the whole process, so a test that changes its
// level or sinks has to put them back for these checks to hold.
TEST(UpdateLog, IsNamedAfterItsTargetAndSilentUntilSomeoneSetsUpOutput) {
    auto& log = update_log();
    EXPECT_EQ(log.name(), "app_lib::updates");
    EXPECT_EQ(log.level(), spdlog::level::off);
    EXPECT_TRUE(log.sinks().empty());
    // Compares addresses: the logger found by name must be the very object `update_log` returns,
    // so that output set up through the registry reaches the update flow's records.
    EXPECT_EQ(spdlog::get("app_lib::updates").get(), &log);
}

}  // namespace
}  // namespace quorvane::updates
