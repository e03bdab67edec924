// The download of an accepted update when the resolver that served the
// check goes quiet: the progress window says that it changes resolver and
// then that it connects, instead of sitting on a silent busy bar, and the
// update log names the resolver and the host it waited for. Real local
// resolvers and a service host name that only they know.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <quorvane/testing/doh_resolver.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/signed_manifest.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <set>
#include <string>
#include <vector>

#include "captured_records.hpp"
#include "scripted_runtime.hpp"
#include "updates/flow/update_flow.hpp"

namespace quorvane::updates {
namespace {

using quorvane::testing::DohResolver;
using quorvane::testing::LocalServer;
using quorvane::testing::Transport;

const std::string service_name = "other-host.test";

TEST(ResolverChangeFlow, TheProgressWindowSaysTheResolverChangesThenConnectsAndTheLogNamesBoth) {
    const auto environment = quorvane::testing::ScopedEnvironment::without_proxy_variables();
    TempFolder temp;
    quorvane::testing::ScopedEnvironment private_temp;
    private_temp.set("TMPDIR", temp.path().string());
    private_temp.set("XDG_DATA_HOME", (temp.path() / "data").string());
    private_temp.set("XDG_CACHE_HOME", (temp.path() / "cache").string());
    testing::CapturedRecords records;

    LocalServer service{Transport::HttpsOtherHost};
    const std::string base = "https://" + service_name + ":" + std::to_string(service.port());
    quorvane::testing::MinisignSigner signer;
    std::string package = "MZ" + std::string(64 * 1024, 'q');
    const std::string signature = signer.sign_base64(package);
    package[package.size() / 2] ^= 0x01;  // fails its signature: nothing is handed off
    service.serve_bytes("/package.exe", package);
    const nlohmann::json manifest{{"version", "0.2.0"},
                                  {"url", base + "/package.exe"},
                                  {"signature", signature},
                                  {"pub_date", "2025-03-01T12:00:00Z"},
                                  {"expires", "2100-01-01T00:00:00Z"}};
    quorvane::testing::serve_signed_manifest(service, "/latest.json", manifest.dump(), signer);

    const std::set<std::string> known{service_name};
    DohResolver first{known};
    DohResolver second{known};
    shell::AppConfig config;
    config.identity = {.product_name = "Quorvane",
                       .version = "0.1.0",
                       .identifier = "ru.quorvane.desktop",
                       .description = "Quorvane Desktop"};
    config.updater.endpoints = {base + "/latest.json"};
    config.updater.pubkey = signer.pubkey_base64();
    auto app = testing::make_scripted_app(config);

    HttpSettings http;
    http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
    http.limits.retry_waits = {};
    http.limits.long_wait = std::chrono::hours(1);
    http.dns_over_https_urls = {first.url(), second.url()};
    start_update_check(app.handle, true, http);

    // The check went through the first resolver; it goes quiet before the
    // offer is accepted.
    ASSERT_TRUE(app.runtime->wait_for_dialogs(1));
    EXPECT_GT(first.questions(), 0);
    EXPECT_EQ(second.questions(), 0);
    first.go_quiet(true);
    app.runtime->answer(true);  // the offer
    app.runtime->answer(true);  // the install-failure dialog
    app.runtime->join_tasks();
    first.go_quiet(false);

    EXPECT_GT(second.questions(), 0);
    const auto windows = app.runtime->progress_windows();
    ASSERT_EQ(windows.size(), 1u);
    std::vector<std::string> messages;
    for (const auto& view : windows[0].views)
        if (messages.empty() || messages.back() != view.message) messages.push_back(view.message);
    ASSERT_GE(messages.size(), 5u);
    EXPECT_EQ(messages[0], "Подключение к серверу обновлений…");
    EXPECT_EQ(messages[1], "Сервер имён не отвечает, пробуем другой…");
    EXPECT_EQ(messages[2], "Подключение к серверу обновлений…");
    EXPECT_EQ(messages[3], "Загрузка обновления Quorvane 0.2.0…");
    EXPECT_EQ(messages.back(), "Проверка подписи…");

    const auto logged = records.records();
    const auto downloading = std::ranges::find(logged, testing::info("downloading Quorvane update 0.2.0"));
    const auto resolver_record =
        std::ranges::find(logged, testing::warning("the resolver " + first.url() + " gave no address for " +
                                                   service_name + " (no answer within 1000 ms)"));
    ASSERT_NE(downloading, logged.end());
    ASSERT_NE(resolver_record, logged.end());
    EXPECT_LT(downloading, resolver_record);
}

}  // namespace
}  // namespace quorvane::updates
