// check_for_update against real loopback servers: plain HTTP, HTTPS with the
// test CA, a scripted raw responder, and a LocalServer acting as a proxy.

#include "updates/check/check_for_update.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

using testing::LocalServer;
using testing::RawStep;
using testing::RawTcpResponder;
using testing::ScopedEnvironment;
using testing::Transport;

const std::string manifest_020 =
    R"({"version":"v0.2.0","notes":"Faster start","pub_date":"2025-03-01T12:00:00+03:00",
  "platforms":{"windows-x86_64-nsis":{"url":"https://dl.test/Quorvane-0.2.0-setup.exe","signature":"c2lnbmF0dXJl"},
               "windows-x86_64":{"url":"https://dl.test/other.exe","signature":"b3RoZXI="}}})";

std::string flat_manifest(const std::string& version) {
    return R"({"version":")" + version + R"(","url":"https://dl.test/q.exe","signature":"c2ln"})";
}

std::string refused_url() {
    return "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/latest.json";
}

class CheckForUpdate : public ::testing::Test {
protected:
    CheckContext context_for(std::vector<std::string> endpoints) const {
        CheckContext context;
        context.current_version = "0.1.0";
        context.package_name = "Quorvane";
        context.settings.endpoints = std::move(endpoints);
        context.settings.pubkey = "cHVia2V5";
        context.settings.installer_args = {"/D=C:\\Quorvane"};
        context.settings.install_mode = shell::InstallMode::Quiet;
        context.launch_args = {"C:\\Quorvane\\quorvane.exe", "--flag"};
        context.http.ca_bundle_for_tests = testing::test_ca_path();
        return context;
    }

    static std::string error_text(const std::expected<std::optional<AvailableUpdate>, UpdateError>& result) {
        if (result) return "<no error>";
        return result.error().display_text();
    }

    // A developer's or CI's proxy settings must not divert loopback traffic.
    ScopedEnvironment environment_ = ScopedEnvironment::without_proxy_variables();
    LocalServer server_;
};

TEST_F(CheckForUpdate, OffersANewerVersionWithEverythingTheInstallNeeds) {
    server_.serve_bytes("/latest.json", manifest_020, "application/json");
    bool before_exit_ran = false;
    CheckContext context = context_for({server_.url("/latest.json")});
    context.before_exit = [&] { before_exit_ran = true; };

    auto result = check_for_update(context);
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    const AvailableUpdate& update = **result;
    EXPECT_EQ(update.version, "0.2.0");
    EXPECT_EQ(update.current_version, "0.1.0");
    EXPECT_EQ(update.notes, "Faster start");
    ASSERT_TRUE(update.pub_date.has_value());
    EXPECT_EQ(update.pub_date->offset_minutes, 180);
    EXPECT_EQ(update.download_url, "https://dl.test/Quorvane-0.2.0-setup.exe");
    EXPECT_EQ(update.signature, "c2lnbmF0dXJl");
    EXPECT_EQ(update.manifest, nlohmann::json::parse(manifest_020));
    EXPECT_EQ(update.install_mode, shell::InstallMode::Quiet);
    EXPECT_EQ(update.installer_args, context.settings.installer_args);
    EXPECT_EQ(update.pubkey, "cHVia2V5");
    EXPECT_EQ(update.package_name, "Quorvane");
    EXPECT_EQ(update.launch_args, context.launch_args);
    EXPECT_EQ(update.http.ca_bundle_for_tests, testing::test_ca_path());
    ASSERT_TRUE(update.before_exit);
    update.before_exit();
    EXPECT_TRUE(before_exit_ran);
}

TEST_F(CheckForUpdate, SendsTheExpectedRequest) {
    server_.serve_bytes("/latest.json", flat_manifest("0.1.0"), "application/json");
    ASSERT_TRUE(check_for_update(context_for({server_.url("/latest.json")})).has_value());

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.headers.count("Accept"), 1u);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "quorvane-updater/0.1.0");
    EXPECT_FALSE(request.has_header("Accept-Encoding"));
}

TEST_F(CheckForUpdate, ExtraHeadersGoAlongAndTheirAcceptWins) {
    server_.serve_bytes("/latest.json", flat_manifest("0.1.0"), "application/json");
    CheckContext context = context_for({server_.url("/latest.json")});
    context.http.extra_headers = {{"accept", "application/vnd.quorvane+json"}, {"X-Channel", "beta"}};
    ASSERT_TRUE(check_for_update(context).has_value());

    auto request = server_.requests().at(0);
    EXPECT_EQ(request.headers.count("Accept"), 1u);
    EXPECT_EQ(request.header("Accept"), "application/vnd.quorvane+json");
    EXPECT_EQ(request.header("X-Channel"), "beta");
}

TEST_F(CheckForUpdate, DecidesNewerByVersionOrder) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"v0.2.0", "0.2.0"},          {"0.1.0", std::nullopt},
        {"0.0.9", std::nullopt},      {"0.1.0-beta.1", std::nullopt},
        {"0.1.1-rc.1", "0.1.1-rc.1"}, {"vv1.0.0+build.3", "1.0.0+build.3"},
    };
    for (const auto& [offered, expected] : cases) {
        server_.serve_bytes("/latest.json", flat_manifest(offered), "application/json");
        auto result = check_for_update(context_for({server_.url("/latest.json")}));
        ASSERT_TRUE(result.has_value()) << offered << ": " << error_text(result);
        ASSERT_EQ(result->has_value(), expected.has_value()) << offered;
        if (expected) {
            EXPECT_EQ((*result)->version, *expected);
        }
    }
}

TEST_F(CheckForUpdate, NoContentEndsTheCheckWithoutAnUpdate) {
    RawTcpResponder no_content(
        {RawStep::send("HTTP/1.1 204 No Content\r\nContent-Length: 18\r\n\r\n{\"version\":\"9.0.0\"")});
    server_.serve_bytes("/latest.json", manifest_020, "application/json");

    // Earlier failures are forgotten and later endpoints are not asked.
    auto result = check_for_update(
        context_for({refused_url(), no_content.url("/latest.json"), server_.url("/latest.json")}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(no_content.connections(), 1u);
    EXPECT_EQ(server_.count_requests("/latest.json"), 0u);
}

TEST_F(CheckForUpdate, AnUnreadableSuccessBodyEndsTheCheckAtOnce) {
    LocalServer second;
    second.serve_bytes("/latest.json", manifest_020, "application/json");
    for (const std::string body : {"", "not json", "{\"version\":", "\xFF\xFE"}) {
        server_.serve_bytes("/latest.json", body, "application/json");
        auto result =
            check_for_update(context_for({server_.url("/latest.json"), second.url("/latest.json")}));
        ASSERT_FALSE(result.has_value()) << body;
        EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
        EXPECT_EQ(result.error().display_text(),
                  "error decoding response body for url (" + server_.url("/latest.json") + ")");
    }
    EXPECT_EQ(second.count_requests("/latest.json"), 0u);
}

TEST_F(CheckForUpdate, ABodyCutShortEndsTheCheckAtOnce) {
    RawTcpResponder cut({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"version\":")});
    server_.serve_bytes("/latest.json", manifest_020, "application/json");
    auto result = check_for_update(context_for({cut.url("/latest.json"), server_.url("/latest.json")}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display_text(),
              "request or response body error for url (" + cut.url("/latest.json") + ")");
    EXPECT_EQ(server_.count_requests("/latest.json"), 0u);
}

// Endpoints that would hold the check forever or fill memory. Each ends
// the check with the client's text; a hang fails the test.
TEST_F(CheckForUpdate, HostileEndpointsEndTheCheck) {
    using namespace std::chrono_literals;
    LocalServer endless;
    endless.serve_endless("/endless");
    endless.serve_endless("/announced", 10ull << 30);
    testing::UnansweredListener unanswered;
    RawTcpResponder silent({RawStep::stay_silent()});
    RawTcpResponder status_line_only({RawStep::send("HTTP/1.1 200 OK\r\n"), RawStep::stay_silent()});
    std::vector<RawStep> drip{RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{")};
    for (int i = 0; i < 2000; ++i) drip.push_back(RawStep::send_after(50ms, " "));
    RawTcpResponder dripping(drip);

    const std::vector<std::pair<std::string, std::string>> cases{
        {endless.url("/endless"), "response body too large for url (" + endless.url("/endless") + ")"},
        {endless.url("/announced"), "response body too large for url (" + endless.url("/announced") + ")"},
        {unanswered.url("/latest.json"),
         "error sending request for url (" + unanswered.url("/latest.json") + ")"},
        {silent.url("/latest.json"), "error sending request for url (" + silent.url("/latest.json") + ")"},
        {status_line_only.url("/latest.json"),
         "error sending request for url (" + status_line_only.url("/latest.json") + ")"},
        {dripping.url("/latest.json"),
         "request or response body error for url (" + dripping.url("/latest.json") + ")"},
    };
    for (const auto& [url, text] : cases) {
        SCOPED_TRACE(url);
        CheckContext context = context_for({url});
        context.http.limits.connect_timeout = 300ms;
        context.http.limits.stall_window = 400ms;
        context.http.limits.stall_minimum_bytes = 64;
        const auto started = std::chrono::steady_clock::now();
        auto result = check_for_update(context);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
        EXPECT_EQ(result.error().display_text(), text);
        // Not a speed check: without the limits these endpoints hold on for
        // minutes or forever.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
}

TEST_F(CheckForUpdate, TheManifestCeilingHasAFewMebibytes) {
    EXPECT_EQ(TransferLimits{}.manifest_bytes, 4u << 20);
    // A manifest padded to just under the ceiling is still read.
    std::string padded = manifest_020;
    padded.insert(padded.size() - 1,
                  ",\"padding\":\"" + std::string((4u << 20) - padded.size() - 20, ' ') + "\"");
    server_.serve_bytes("/latest.json", padded, "application/json");
    auto result = check_for_update(context_for({server_.url("/latest.json")}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
}

// Someone on the path must not be able to forge or suppress the offer by
// pulling the request, or the package, off https.
TEST_F(CheckForUpdate, StaysOnHttpsUnlessInsecureTransportIsAllowed) {
    LocalServer secure{Transport::Https};
    server_.serve_bytes("/plain.json", manifest_020, "application/json");
    secure.handle("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server_.url("/plain.json"));
    });
    auto flat_with_url = [](const std::string& url) {
        return R"({"version":"0.2.0","url":")" + url + R"(","signature":"c2ln"})";
    };
    secure.serve_bytes("/http-package.json", flat_with_url("http://dl.test/q.exe"), "application/json");
    secure.serve_bytes("/file-package.json", flat_with_url("file:///tmp/q.exe"), "application/json");
    secure.serve_bytes("/upper-package.json", flat_with_url("HTTPS://dl.test/q.exe"), "application/json");
    const std::string insecure_package = "The update package URL must use a secure protocol like `https`.";

    struct Case {
        std::string path;
        bool insecure_allowed;
        std::optional<std::string> error;  // none: 0.2.0 is offered
    };
    const std::vector<Case> cases{
        {"/latest.json", false, "error following redirect for url (" + server_.url("/plain.json") + ")"},
        {"/latest.json", true, std::nullopt},
        {"/http-package.json", false, insecure_package},
        {"/http-package.json", true, std::nullopt},
        {"/file-package.json", false, insecure_package},
        {"/file-package.json", true, insecure_package},
        {"/upper-package.json", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.insecure_allowed ? " insecure allowed" : ""));
        CheckContext context = context_for({secure.url(c.path)});
        context.settings.dangerous_insecure_transport_protocol = c.insecure_allowed;
        auto result = check_for_update(context);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().display_text(), *c.error);
        } else {
            ASSERT_TRUE(result.has_value()) << error_text(result);
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ((*result)->version, "0.2.0");
        }
    }
}

TEST_F(CheckForUpdate, APackageUrlIsEscapedWithUpperCaseHex) {
    server_.serve_bytes("/latest.json",
                        R"({"version":"0.2.0","url":"https://dl.test/dl/my пакет.zip","signature":"c2ln"})",
                        "application/json");
    auto result = check_for_update(context_for({server_.url("/latest.json")}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->download_url, "https://dl.test/dl/my%20%D0%BF%D0%B0%D0%BA%D0%B5%D1%82.zip");
}

TEST_F(CheckForUpdate, ARefusedConnectionIsForgottenWhenALaterEndpointAnswers) {
    server_.serve_bytes("/latest.json", manifest_020, "application/json");
    auto result = check_for_update(context_for({refused_url(), server_.url("/latest.json")}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->version, "0.2.0");
}

TEST_F(CheckForUpdate, AnUnreachableEndpointFailsWithTheClientsText) {
    const std::string url = refused_url();
    auto result = check_for_update(context_for({url}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
    EXPECT_EQ(result.error().display_text(), "error sending request for url (" + url + ")");
}

TEST_F(CheckForUpdate, KeepsTheMostRecentErrorAcrossEndpoints) {
    server_.serve_bytes("/no-version.json", R"({"url":"https://dl.test/q.exe","signature":"s"})",
                        "application/json");
    server_.serve_status("/broken", 500, "oops");
    server_.serve_status("/missing", 404);

    auto manifest_then_500 =
        check_for_update(context_for({server_.url("/no-version.json"), server_.url("/broken")}));
    ASSERT_FALSE(manifest_then_500.has_value());
    EXPECT_EQ(manifest_then_500.error().kind, UpdateErrorKind::Manifest);
    EXPECT_EQ(manifest_then_500.error().display_text(), "missing field `version`");

    const std::string refused = refused_url();
    auto manifest_then_refused =
        check_for_update(context_for({server_.url("/no-version.json"), refused, server_.url("/missing")}));
    ASSERT_FALSE(manifest_then_refused.has_value());
    EXPECT_EQ(manifest_then_refused.error().display_text(),
              "error sending request for url (" + refused + ")");

    auto refused_then_manifest = check_for_update(context_for({refused, server_.url("/no-version.json")}));
    ASSERT_FALSE(refused_then_manifest.has_value());
    EXPECT_EQ(refused_then_manifest.error().display_text(), "missing field `version`");
}

TEST_F(CheckForUpdate, EveryEndpointFailingByStatusMeansNoManifest) {
    server_.serve_status("/a", 404);
    server_.serve_status("/b", 404, "nothing here");
    server_.serve_status("/c", 503);
    auto result = check_for_update(context_for({server_.url("/a"), server_.url("/b"), server_.url("/c")}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::NoManifest);
    EXPECT_EQ(result.error().display_text(), "Could not fetch a valid release JSON from the remote");
    EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(CheckForUpdate, FollowsUpToTenRedirects) {
    server_.serve_bytes("/latest.json", manifest_020, "application/json");
    const std::string ten = server_.serve_redirect_chain("/ten", 10, server_.url("/latest.json"));
    auto result = check_for_update(context_for({ten}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(server_.count_requests("/latest.json"), 1u);

    for (int status : {301, 303, 307, 308}) {
        const std::string one = server_.serve_redirect_chain("/one-" + std::to_string(status), 1,
                                                             server_.url("/latest.json"), status);
        auto followed = check_for_update(context_for({one}));
        ASSERT_TRUE(followed.has_value()) << status << ": " << error_text(followed);
        EXPECT_TRUE(followed->has_value()) << status;
    }
}

TEST_F(CheckForUpdate, AnEleventhRedirectFails) {
    server_.serve_bytes("/latest.json", manifest_020, "application/json");
    const std::string eleven = server_.serve_redirect_chain("/eleven", 11, server_.url("/latest.json"));
    auto result = check_for_update(context_for({eleven}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
    EXPECT_EQ(result.error().display_text(),
              "error following redirect for url (" + server_.url("/latest.json") + ")");
    EXPECT_EQ(server_.count_requests("/latest.json"), 0u);
}

TEST_F(CheckForUpdate, ARedirectToAnotherSchemeFails) {
    server_.handle("/ftp", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("ftp://127.0.0.1/latest.json");
    });
    auto result = check_for_update(context_for({server_.url("/ftp")}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display_text(),
              "error following redirect for url (ftp://127.0.0.1/latest.json)");
}

TEST_F(CheckForUpdate, VerifiesTheServerOverHttps) {
    LocalServer secure(Transport::Https);
    secure.serve_bytes("/latest.json", manifest_020, "application/json");
    auto trusted = check_for_update(context_for({secure.url("/latest.json")}));
    ASSERT_TRUE(trusted.has_value()) << error_text(trusted);
    EXPECT_TRUE(trusted->has_value());

    // The system's trust store does not know the test CA.
    CheckContext system_store = context_for({secure.url("/latest.json")});
    system_store.http.ca_bundle_for_tests.reset();
    auto untrusted = check_for_update(system_store);
    ASSERT_FALSE(untrusted.has_value());
    EXPECT_EQ(untrusted.error().display_text(),
              "error sending request for url (" + secure.url("/latest.json") + ")");

    // localhost is in the certificate too.
    const std::string by_name = "https://localhost:" + std::to_string(secure.port()) + "/latest.json";
    auto named = check_for_update(context_for({by_name}));
    ASSERT_TRUE(named.has_value()) << error_text(named);

    system_store.settings.dangerous_accept_invalid_certs = true;
    auto relaxed = check_for_update(system_store);
    ASSERT_TRUE(relaxed.has_value()) << error_text(relaxed);
    ASSERT_TRUE(relaxed->has_value());
    EXPECT_TRUE((*relaxed)->http.accept_invalid_certs);
}

TEST_F(CheckForUpdate, RefusesACertificateForAnotherHost) {
    LocalServer other_host(Transport::HttpsOtherHost);
    other_host.serve_bytes("/latest.json", manifest_020, "application/json");
    auto result = check_for_update(context_for({other_host.url("/latest.json")}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display_text(),
              "error sending request for url (" + other_host.url("/latest.json") + ")");
    EXPECT_EQ(other_host.count_requests("/latest.json"), 0u);

    CheckContext relaxed = context_for({other_host.url("/latest.json")});
    relaxed.settings.dangerous_accept_invalid_hostnames = true;
    auto accepted = check_for_update(relaxed);
    ASSERT_TRUE(accepted.has_value()) << error_text(accepted);
    EXPECT_TRUE(accepted->has_value());
}

TEST_F(CheckForUpdate, FillsInEndpointPlaceholders) {
    server_.handle_unmatched([](const httplib::Request&, httplib::Response& response) {
        response.set_content(flat_manifest("0.1.0"), "application/json");
    });
    CheckContext context =
        context_for({server_.url("/{{target}}/{{arch}}/{{current_version}}/latest.json?b={{bundle_type}}")});
    context.current_version = "0.1.0-rc.1+b.7";
    ASSERT_TRUE(check_for_update(context).has_value());
    EXPECT_EQ(server_.requests().at(0).target, "/windows/x86_64/0.1.0-rc.1%2Bb.7/latest.json?b=nsis");

    context.bundle_type = "portable";
    context.target = "windows-custom";
    ASSERT_TRUE(check_for_update(context).has_value());
    EXPECT_EQ(server_.requests().at(1).target,
              "/windows-custom/x86_64/0.1.0-rc.1%2Bb.7/latest.json?b=unknown");
}

TEST_F(CheckForUpdate, ABadEndpointUrlEndsTheCheckAtOnce) {
    server_.serve_bytes("/latest.json", manifest_020, "application/json");
    auto relative =
        check_for_update(context_for({refused_url(), "/downloads/latest.json", server_.url("/latest.json")}));
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error().kind, UpdateErrorKind::BadEndpointUrl);
    EXPECT_EQ(relative.error().display_text(), "relative URL without a base");

    auto bad_port =
        check_for_update(context_for({"http://127.0.0.1:99999/latest.json", server_.url("/latest.json")}));
    ASSERT_FALSE(bad_port.has_value());
    EXPECT_EQ(bad_port.error().display_text(), "invalid port number");
    EXPECT_EQ(server_.count_requests("/latest.json"), 0u);
}

TEST_F(CheckForUpdate, NeedsAtLeastOneEndpoint) {
    auto result = check_for_update(context_for({}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::NoEndpoints);
    EXPECT_EQ(result.error().display_text(), "Updater does not have any endpoints set.");
}

TEST_F(CheckForUpdate, ChoosesThePlatformBeforeComparingVersions) {
    server_.serve_bytes("/latest.json", R"({"version":"0.1.0","platforms":{
        "darwin-aarch64":{"url":"https://dl.test/mac","signature":"s"}}})",
                        "application/json");
    auto result = check_for_update(context_for({server_.url("/latest.json")}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::NoFallbackPlatform);
    EXPECT_EQ(
        result.error().display_text(),
        "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
        "response `platforms` object");
}

TEST_F(CheckForUpdate, TakesTheWindowsEntryWhenTheInstallerEntryIsMissing) {
    server_.serve_bytes("/latest.json", R"({"version":"0.3.0","url":"https://dl.test/flat","signature":"flat",
        "platforms":{"windows-x86_64":{"url":"https://dl.test/win.exe","signature":"win"},
                     "linux-x86_64":{"url":"https://dl.test/linux","signature":"lin"}}})",
                        "application/json");
    auto result = check_for_update(context_for({server_.url("/latest.json")}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->download_url, "https://dl.test/win.exe");
    EXPECT_EQ((*result)->signature, "win");
}

class CheckThroughProxy : public CheckForUpdate {
protected:
    CheckThroughProxy() {
        proxy_.handle_unmatched([](const httplib::Request&, httplib::Response& response) {
            response.set_content(manifest_020, "application/json");
        });
        server_.serve_bytes("/latest.json", manifest_020, "application/json");
    }

    // The host does not exist: only a proxy can answer for it.
    const std::string remote_ = "http://update.invalid/latest.json";
    LocalServer proxy_;
};

TEST_F(CheckThroughProxy, HonoursTheProxyVariables) {
    for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
        ScopedEnvironment variable;
        variable.set(name, proxy_.origin());
        const std::size_t before = proxy_.requests().size();
        auto result = check_for_update(context_for({remote_}));
        ASSERT_TRUE(result.has_value()) << name << ": " << error_text(result);
        EXPECT_TRUE(result->has_value()) << name;
        auto requests = proxy_.requests();
        ASSERT_EQ(requests.size(), before + 1) << name;
        EXPECT_EQ(requests.back().target, remote_) << name;
        EXPECT_EQ(requests.back().header("Host"), "update.invalid") << name;
    }
}

TEST_F(CheckThroughProxy, IgnoresHttpProxyUnderCgi) {
    for (const char* name : {"HTTP_PROXY", "http_proxy"}) {
        ScopedEnvironment variables;
        variables.set(name, proxy_.origin());
        variables.set("REQUEST_METHOD", "GET");
        auto result = check_for_update(context_for({server_.url("/latest.json")}));
        ASSERT_TRUE(result.has_value()) << name << ": " << error_text(result);
    }
    EXPECT_EQ(proxy_.requests().size(), 0u);
    EXPECT_EQ(server_.count_requests("/latest.json"), 2u);
}

TEST_F(CheckThroughProxy, SkipsTheProxyForNoProxyHosts) {
    ScopedEnvironment variables;
    variables.set("HTTP_PROXY", proxy_.origin());
    variables.set("NO_PROXY", "127.0.0.1");
    auto result = check_for_update(context_for({server_.url("/latest.json")}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    EXPECT_EQ(proxy_.requests().size(), 0u);
    EXPECT_EQ(server_.count_requests("/latest.json"), 1u);
}

TEST_F(CheckThroughProxy, AConfiguredProxyServesEveryScheme) {
    ScopedEnvironment variables;
    variables.set("NO_PROXY", "*");
    CheckContext context = context_for({remote_});
    context.http.proxy = proxy_.origin();
    auto result = check_for_update(context);
    ASSERT_TRUE(result.has_value()) << error_text(result);
    EXPECT_EQ(proxy_.requests().at(0).target, remote_);
}

TEST_F(CheckThroughProxy, TunnelsHttpsThroughHttpsProxy) {
    ScopedEnvironment variables;
    variables.set("HTTPS_PROXY", proxy_.origin());
    variables.set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()));
    // The stand-in proxy refuses to tunnel, so the check fails; what matters
    // is that the tunnel was asked of the HTTPS proxy.
    auto result = check_for_update(context_for({"https://update.invalid/latest.json"}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display_text(),
              "error sending request for url (https://update.invalid/latest.json)");
    auto requests = proxy_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "CONNECT");
    EXPECT_EQ(requests[0].target, "update.invalid:443");
}

TEST_F(CheckThroughProxy, PicksTheProxyForEachRedirectsScheme) {
    // http endpoint through HTTP_PROXY; its redirect to a direct https
    // server must not reuse the http proxy.
    LocalServer secure(Transport::Https);
    secure.serve_bytes("/latest.json", manifest_020, "application/json");
    proxy_.handle("http://update.invalid/latest.json",
                  [&](const httplib::Request&, httplib::Response& response) {
                      response.set_redirect(secure.url("/latest.json"));
                  });
    ScopedEnvironment variables;
    variables.set("HTTP_PROXY", proxy_.origin());
    auto result = check_for_update(context_for({remote_}));
    ASSERT_TRUE(result.has_value()) << error_text(result);
    EXPECT_TRUE(result->has_value());
    EXPECT_EQ(proxy_.requests().size(), 1u);
    EXPECT_EQ(secure.count_requests("/latest.json"), 1u);
}

}  // namespace
}  // namespace quorvane::updates
