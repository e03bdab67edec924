// The delivery rules inside the whole flow: a staged rollout, the choice of
// a delta, and what a failed hand-off or a rollback changes at the next start, against a
// real local update server and a scripted shell. The per-user data folder
// is a scratch folder of the test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/signed_manifest.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <vector>

#include "captured_records.hpp"
#include "scripted_runtime.hpp"
#include "updates/flow/update_delivery.hpp"
#include "updates/flow/update_flow.hpp"

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::LocalServer;
using quorvane::testing::ScopedEnvironment;
using quorvane::testing::Transport;

const std::string manifest_path = "/downloads/desktop/latest.json";
const std::string full_path = "/downloads/desktop/Quorvane_0.2.0_x64-setup.exe";
const std::string delta_path = "/downloads/desktop/Quorvane_0.1.0_to_0.2.0_x64-update.exe";
const std::string offer_text = "Доступна новая версия Quorvane 0.2.0. Скачать и установить обновление?";

fs::path scratch_folder() {
    std::string pattern = (fs::temp_directory_path() / "quorvane-delivery-flow-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
    return pattern;
}

shell::AppConfig config_for(const LocalServer& server, const quorvane::testing::MinisignSigner& signer) {
    shell::AppConfig config;
    config.identity = {.product_name = "Quorvane",
                       .version = "0.1.0",
                       .identifier = "ru.quorvane.desktop",
                       .description = "Quorvane Desktop"};
    config.updater.endpoints = {server.url(manifest_path)};
    config.updater.pubkey = signer.pubkey_base64();
    return config;
}

class DeliveryFlow : public ::testing::Test {
protected:
    DeliveryFlow() {
        environment_.set("XDG_DATA_HOME", data_home_.string());
        // Both packages are missing: every accepted offer ends at its download,
        // and the server's log says which package the client asked for.
        server_.serve_status(full_path, 404);
        server_.serve_status(delta_path, 404);
    }
    ~DeliveryFlow() override {
        app_.runtime->join_tasks();
        fs::remove_all(data_home_);
    }

    fs::path state_folder() const { return data_home_ / "ru.quorvane.desktop" / "updates"; }
    void write_state(const std::string& name, const nlohmann::json& value) const {
        fs::create_directories(state_folder());
        std::ofstream(state_folder() / name) << value.dump();
    }

    void offer(std::optional<int> rollout_percent) {
        const std::string signature = signer_.sign_base64("unused");
        nlohmann::json manifest = {{"version", "0.2.0"},
                                   {"pub_date", "2025-03-01T12:00:00Z"},
                                   {"expires", "2100-01-01T00:00:00Z"},
                                   {"platforms",
                                    {{"windows-x86_64-nsis",
                                      {{"url", server_.url(full_path)},
                                       {"signature", signature},
                                       {"deltas",
                                        {{{"from", "0.1.0"},
                                          {"url", server_.url(delta_path)},
                                          {"signature", signature},
                                          {"size", 10}}}}}}}}};
        if (rollout_percent) manifest["rollout"] = {{"percent", *rollout_percent}};
        quorvane::testing::serve_signed_manifest(server_, manifest_path, manifest.dump(), signer_);
    }

    // Runs one check to its end; `accept` answers the offer and the failure
    // dialog that follows an accepted offer.
    void check(bool manual, bool accept = false) {
        app_.runtime->answer(accept);
        if (accept) app_.runtime->answer(true);
        check_without_answers(manual);
    }
    // For a check that must ask nothing: an answer left over would answer
    // the next check's offer.
    void check_without_answers(bool manual) {
        HttpSettings http;
        http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
        start_update_check(app_.handle, manual, http);
        app_.runtime->join_tasks();
    }
    std::size_t offers_shown() const {
        std::size_t count = 0;
        for (const auto& shown : app_.runtime->dialogs()) count += shown.dialog.message == offer_text;
        return count;
    }

    ScopedEnvironment environment_ = ScopedEnvironment::without_proxy_variables();
    fs::path data_home_ = scratch_folder();
    LocalServer server_{Transport::Https};
    quorvane::testing::MinisignSigner signer_;
    testing::ScriptedApp app_ = testing::make_scripted_app(config_for(server_, signer_));
};

TEST_F(DeliveryFlow, ABucketOutsideTheRolloutIsOfferedOnlyWhenTheUserAsks) {
    write_state("rollout-bucket.json", {{"bucket", 57}});
    offer(50);
    check(false);
    EXPECT_EQ(offers_shown(), 0u);
    EXPECT_TRUE(app_.runtime->dialogs().empty());

    check(true);
    EXPECT_EQ(offers_shown(), 1u);

    offer(58);
    check(false);
    EXPECT_EQ(offers_shown(), 2u);
}

TEST_F(DeliveryFlow, TheFirstRolloutDrawsAndKeepsTheBucket) {
    offer(0);
    check(false);
    EXPECT_EQ(offers_shown(), 0u);
    std::ifstream kept(state_folder() / "rollout-bucket.json");
    const auto bucket = nlohmann::json::parse(kept, nullptr, false);
    ASSERT_TRUE(bucket.is_object()) << "no bucket kept";
    ASSERT_TRUE(bucket["bucket"].is_number_unsigned());
    EXPECT_LT(bucket["bucket"].get<int>(), 100);
}

TEST_F(DeliveryFlow, TheRunningVersionsDeltaIsDownloadedInsteadOfTheFullPackage) {
    offer(std::nullopt);
    check(false, true);
    EXPECT_EQ(server_.count_requests(delta_path), 1u);
    EXPECT_EQ(server_.count_requests(full_path), 0u);
}

TEST_F(DeliveryFlow, AHandOffThatDidNothingLeadsToTheFullPackageNextTime) {
    // What the last run wrote before it handed the delta over: this run is
    // still 0.1.0, so the installer did nothing.
    write_state("last-hand-off.json", {{"from", "0.1.0"}, {"to", "0.2.0"}, {"kind", "delta"}, {"time", 1}});
    offer(std::nullopt);
    check(false, true);
    EXPECT_EQ(offers_shown(), 1u);
    EXPECT_EQ(server_.count_requests(delta_path), 0u);
    EXPECT_EQ(server_.count_requests(full_path), 1u);
    EXPECT_FALSE(fs::exists(state_folder() / "last-hand-off.json"));

    // The mark stays: later checks take the full package too.
    check(true, true);
    EXPECT_EQ(server_.count_requests(delta_path), 0u);
    EXPECT_EQ(server_.count_requests(full_path), 2u);
}

TEST_F(DeliveryFlow, TwoFailedFullHandOffsStopTheAutomaticOfferButNotTheManualOne) {
    offer(std::nullopt);
    for (int failure = 0; failure < 2; ++failure) {
        write_state("last-hand-off.json",
                    {{"from", "0.1.0"}, {"to", "0.2.0"}, {"kind", "full"}, {"time", 1}});
        check(false);
    }
    // The first failure still let the automatic offer through; the second did not.
    EXPECT_EQ(offers_shown(), 1u);
    check(false);
    EXPECT_EQ(offers_shown(), 1u);
    check(true);
    EXPECT_EQ(offers_shown(), 2u);
}

TEST_F(DeliveryFlow, TheOfferPlansTheHandOffRecordAndTheHandOffWritesIt) {
    AvailableUpdate update;
    update.version = "0.2.0";
    update.current_version = "0.1.0";
    update.download_url = server_.url(full_path);
    update.deltas = {{"0.1.0", server_.url(delta_path), "delta", 10}};
    const auto plan = prepare_offer(app_.handle, false, update);
    ASSERT_TRUE(plan);
    EXPECT_EQ(update.download_url, server_.url(delta_path));
    // Nothing is written before the hand-off is certain.
    EXPECT_FALSE(fs::exists(state_folder() / "last-hand-off.json"));

    record_hand_off(*plan);
    std::ifstream kept(state_folder() / "last-hand-off.json");
    const auto record = nlohmann::json::parse(kept, nullptr, false);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["from"], "0.1.0");
    EXPECT_EQ(record["to"], "0.2.0");
    EXPECT_EQ(record["kind"], "delta");
    EXPECT_GT(record["time"].get<std::int64_t>(), 1'700'000'000);
}

bool logged(const testing::CapturedRecords& records, const std::string& text) {
    const auto all = records.records();
    return std::ranges::any_of(all, [&](const testing::Record& record) { return record.text == text; });
}

bool logged_containing(const testing::CapturedRecords& records, const std::string& part) {
    const auto all = records.records();
    return std::ranges::any_of(all,
                               [&](const testing::Record& record) { return record.text.contains(part); });
}

TEST_F(DeliveryFlow, ARolledBackVersionIsOfferedOnlyByHandAndThenAsTheFullPackage) {
    const testing::CapturedRecords records;
    // What the installer leaves when the 0.2.0 it started ended with status 3
    // before its first page and it put 0.1.0 back, beside the record 0.1.0
    // wrote before it handed the delta over.
    write_state("rollback.json",
                {{"from", "0.2.0"}, {"to", "0.1.0"}, {"reason", "exit"}, {"exit_status", 3}});
    write_state("last-hand-off.json", {{"from", "0.1.0"}, {"to", "0.2.0"}, {"kind", "delta"}, {"time", 1}});
    offer(std::nullopt);

    check_without_answers(false);
    EXPECT_EQ(offers_shown(), 0u);
    EXPECT_TRUE(app_.runtime->dialogs().empty());
    EXPECT_TRUE(
        logged(records,
               "rolled back from 0.2.0 to 0.1.0: it ended with exit status 3 before showing its first page"));
    // The installer said what happened: this is not a hand-off that did nothing.
    EXPECT_FALSE(logged_containing(records, "did not take"));
    EXPECT_FALSE(fs::exists(state_folder() / "rollback.json"));
    EXPECT_FALSE(fs::exists(state_folder() / "last-hand-off.json"));

    // Not at the next start either, and the record is not logged twice.
    check_without_answers(false);
    EXPECT_EQ(offers_shown(), 0u);
    EXPECT_EQ(std::ranges::count_if(
                  records.records(),
                  [](const testing::Record& record) { return record.text.starts_with("rolled back from"); }),
              1);

    // The user asks: the usual offer, and the full package, not the delta.
    check(true, true);
    EXPECT_EQ(offers_shown(), 1u);
    EXPECT_EQ(server_.count_requests(delta_path), 0u);
    EXPECT_EQ(server_.count_requests(full_path), 1u);
}

TEST_F(DeliveryFlow, AVersionNewerThanTheRolledBackOneIsOfferedAsUsual) {
    const testing::CapturedRecords records;
    write_state("rollback.json",
                {{"from", "0.1.5"}, {"to", "0.1.0"}, {"reason", "time-out"}, {"seconds", 120}});
    offer(std::nullopt);
    check(false, true);
    EXPECT_TRUE(logged(records, "rolled back from 0.1.5 to 0.1.0: it showed no page within 120 seconds"));
    EXPECT_EQ(offers_shown(), 1u);
    EXPECT_EQ(server_.count_requests(delta_path), 1u);
}

TEST_F(DeliveryFlow, ADamagedRollbackRecordIsDroppedAndChangesNothing) {
    const std::vector<std::string> damaged = {
        "not json",
        R"({"from":"0.2.0","to":"0.1.0"})",
        R"({"from":"0.2.0","to":"0.1.0","reason":"exit"})",
        R"({"from":"0.2.0","to":"0.1.0","reason":"exit","exit_status":-1})",
        R"({"from":"0.2.0","to":"0.1.0","reason":"exit","exit_status":4294967296})",
        R"({"from":"0.2.0","to":"0.1.0","reason":"time-out","exit_status":3})",
        R"({"from":"0.2.0","to":"0.1.0","reason":"crashed","exit_status":3})",
        R"({"from":"latest","to":"0.1.0","reason":"exit","exit_status":3})",
        R"({"from":["0.2.0"],"to":"0.1.0","reason":"exit","exit_status":3})",
        R"(["0.2.0","0.1.0","exit",3])",
        std::string(70 * 1024, ' ') + R"({"from":"0.2.0","to":"0.1.0","reason":"exit","exit_status":3})",
    };
    offer(std::nullopt);
    std::size_t expected_offers = 0;
    for (const std::string& text : damaged) {
        const testing::CapturedRecords records;
        fs::create_directories(state_folder());
        std::ofstream(state_folder() / "rollback.json") << text;
        check(false);
        EXPECT_EQ(offers_shown(), ++expected_offers) << text.substr(0, 80);
        EXPECT_FALSE(logged_containing(records, "rolled back")) << text.substr(0, 80);
        EXPECT_FALSE(fs::exists(state_folder() / "rollback.json")) << text.substr(0, 80);
    }
}

}  // namespace
}  // namespace quorvane::updates
