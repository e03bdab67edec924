// check_for_update against real loopback servers: plain HTTP, HTTPS with the
// test CA, a scripted raw responder, and a LocalServer acting as a proxy.

#include "updates/check/check_for_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <quorvane/testing/hostile_servers.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/redirect_cases.hpp>
#include <quorvane/testing/request_header_cases.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/signed_manifest.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <thread>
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
  "expires":"2100-01-01T00:00:00Z",
  "platforms":{"windows-x86_64-nsis":{"url":"https://dl.test/Quorvane-0.2.0-setup.exe","signature":"c2lnbmF0dXJl"},
               "windows-x86_64":{"url":"https://dl.test/other.exe","signature":"b3RoZXI="}}})";

// Opens a manifest's JSON object with the dates every signed manifest carries.
std::string dated(std::string_view members) {
    return "{" + std::string(testing::fresh_manifest_dates) + std::string(members) + "}";
}

std::string flat_manifest(const std::string& version) {
    return dated(R"("version":")" + version + R"(","url":"https://dl.test/q.exe","signature":"c2ln")");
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
        context.settings.pubkey = signer_.pubkey_base64();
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

    // Serves `body` at `path` with its signature beside it, as a release does.
    void serve_manifest(LocalServer& server, const std::string& path, const std::string& body) const {
        testing::serve_signed_manifest(server, path, body, signer_);
    }
    // Answers every request with `body`, or its signature for a ".minisig" path.
    testing::LocalServer::Handler answer_with_manifest(const std::string& body) const {
        return [body, signature = testing::manifest_signature_file(signer_, body)](
                   const httplib::Request& request, httplib::Response& response) {
            if (request.path.ends_with(".minisig"))
                response.set_content(signature, "text/plain");
            else
                response.set_content(body, "application/json");
        };
    }

    testing::MinisignSigner signer_;
    // A developer's or CI's proxy settings must not divert loopback traffic.
    ScopedEnvironment environment_ = ScopedEnvironment::without_proxy_variables();
    LocalServer server_;
};

TEST_F(CheckForUpdate, OffersANewerVersionWithEverythingTheInstallNeeds) {
    serve_manifest(server_, "/latest.json", manifest_020);
    bool before_exit_ran = false;
    CheckContext context = context_for({server_.url("/latest.json")});
    context.before_exit = [&] { before_exit_ran = true; };

    auto result = check_for_update(context, {});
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
    EXPECT_EQ(update.pubkey, signer_.pubkey_base64());
    EXPECT_EQ(update.package_name, "Quorvane");
    EXPECT_EQ(update.launch_args, context.launch_args);
    EXPECT_EQ(update.http.ca_bundle_for_tests, testing::test_ca_path());
    ASSERT_TRUE(update.before_exit);
    update.before_exit();
    EXPECT_TRUE(before_exit_ran);
}

TEST_F(CheckForUpdate, SendsTheRequestHeadersOfEveryUpdateRequest) {
    testing::expect_request_heads(
        [this](const std::string& url, const testing::HeaderList& extra) {
            CheckContext context = context_for({url});
            context.http.extra_headers = extra;
            // The answer is no manifest; only the request matters here.
            EXPECT_FALSE(check_for_update(context, {}).has_value());
        },
        "application/json");
}

TEST_F(CheckForUpdate, DecidesNewerByVersionOrder) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"v0.2.0", "0.2.0"},          {"0.1.0", std::nullopt},
        {"0.0.9", std::nullopt},      {"0.1.0-beta.1", std::nullopt},
        {"0.1.1-rc.1", "0.1.1-rc.1"}, {"vv1.0.0+build.3", "1.0.0+build.3"},
    };
    for (const auto& [offered, expected] : cases) {
        serve_manifest(server_, "/latest.json", flat_manifest(offered));
        auto result = check_for_update(context_for({server_.url("/latest.json")}), {});
        ASSERT_TRUE(result.has_value()) << offered << ": " << error_text(result);
        ASSERT_EQ(result->has_value(), expected.has_value()) << offered;
        if (expected) {
            EXPECT_EQ((*result)->version, *expected);
        }
    }
}

// Endpoints that would hold the check forever or fill memory. Each ends
// the check with the client's text; a hang fails the test.
TEST_F(CheckForUpdate, HostileEndpointsEndTheCheck) {
    using namespace std::chrono_literals;
    testing::HostileServers servers;
    for (const testing::HostileCase& c : servers.cases()) {
        SCOPED_TRACE(c.name);
        CheckContext context = context_for({c.url});
        context.http.limits.connect_timeout = testing::HostileServers::connect_timeout;
        context.http.limits.stall_window = testing::HostileServers::stall_window;
        context.http.limits.stall_minimum_bytes = testing::HostileServers::stall_minimum_bytes;
        context.http.limits.manifest_bytes = testing::HostileServers::ceiling;
        const auto started = std::chrono::steady_clock::now();
        auto result = check_for_update(context, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
        switch (c.end) {
            case testing::HostileEnd::PastTheCeiling:
                EXPECT_EQ(result.error().display_text(), "response body too large for url (" + c.url + ")");
                break;
            case testing::HostileEnd::NoAnswer:
                EXPECT_EQ(result.error().display_text(), "error sending request for url (" + c.url + ")");
                break;
            case testing::HostileEnd::BodyBroken:
                EXPECT_EQ(result.error().display_text(),
                          "request or response body error for url (" + c.url + ")");
                break;
        }
        // Not a speed check: without the limits these endpoints hold on for
        // minutes or forever.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
}

// Only quitting stops a check, and then it must not wait for a time-out:
// each check below would wait the two minutes of its time-outs, far longer
// than the test waits. After the stop it ends within seconds, asks no
// later endpoint and says it was stopped.
TEST_F(CheckForUpdate, AStopEndsTheCheckAtOnceWhereverItWaits) {
    using namespace std::chrono_literals;
    const RawTcpResponder silent({RawStep::stay_silent()});
    const testing::UnansweredListener unanswered;
    serve_manifest(server_, "/later/latest.json", manifest_020);
    // The manifest arrives; its signature is sent on to the silent server.
    server_.serve_bytes("/unsigned/latest.json", manifest_020, "application/json");
    server_.handle("/unsigned/latest.json.minisig",
                   [&silent](const httplib::Request&, httplib::Response& response) {
                       response.set_redirect(silent.url("/latest.json.minisig"));
                   });
    const auto silent_was_asked_for = [&silent](const std::string& target) {
        return [&silent, target] {
            const auto heads = silent.request_heads();
            return std::any_of(heads.begin(), heads.end(), [&](const std::string& head) {
                return head.starts_with("GET " + target + " ");
            });
        };
    };
    struct Case {
        std::string name;
        std::string url;
        bool stopped_before_it_starts;
        std::function<bool()> waits;  // true once the check waits where the case says
    };
    const std::vector<Case> cases{
        {"stopped before it starts", silent.url("/first.json"), true, silent_was_asked_for("/first.json")},
        {"accepts and never answers", silent.url("/latest.json"), false,
         silent_was_asked_for("/latest.json")},
        // Nothing tells when the connection attempt has begun; the stop
        // comes while it hangs or before, and either way it must hold.
        {"never connects", unanswered.url("/latest.json"), false, [] { return true; }},
        {"the signature never comes", server_.url("/unsigned/latest.json"), false,
         silent_was_asked_for("/latest.json.minisig")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckContext context = context_for({c.url, server_.url("/later/latest.json")});
        context.http.limits.connect_timeout = 2min;
        context.http.limits.stall_window = 2min;
        std::atomic<bool> stop_now = c.stopped_before_it_starts;
        const StopToken stop([&stop_now] { return stop_now.load(); });
        auto checking = std::async(std::launch::async, [&] { return check_for_update(context, stop); });
        // A failed assertion below must not leave the check to its time-outs.
        const struct StopOnLeaving {
            std::atomic<bool>& stop;
            ~StopOnLeaving() { stop = true; }
        } stop_on_leaving{stop_now};

        if (!c.stopped_before_it_starts) {
            const auto reached_by = std::chrono::steady_clock::now() + 20s;
            while (!c.waits() && std::chrono::steady_clock::now() < reached_by)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(c.waits());
            ASSERT_EQ(checking.wait_for(300ms), std::future_status::timeout) << "the check did not wait";
            stop_now = true;
        }
        ASSERT_EQ(checking.wait_for(10s), std::future_status::ready);
        const auto result = checking.get();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, UpdateErrorKind::Cancelled);
        EXPECT_EQ(result.error().display_text(), "update check stopped");
        if (c.stopped_before_it_starts) {
            EXPECT_FALSE(c.waits());
        }
        EXPECT_EQ(server_.count_requests("/later/latest.json"), 0u);
    }
}

// Four mebibytes of manifest are read with the settings a check runs with;
// one byte more is not.
TEST_F(CheckForUpdate, TheManifestCeilingIsFourMebibytes) {
    const std::size_t ceiling = 4u << 20;
    std::string padded = manifest_020;
    const std::string padding_start = ",\"padding\":\"";
    padded.insert(
        padded.size() - 1,
        padding_start + std::string(ceiling - padded.size() - padding_start.size() - 1, ' ') + "\"");
    ASSERT_EQ(padded.size(), ceiling);
    serve_manifest(server_, "/latest.json", padded);
    auto result = check_for_update(context_for({server_.url("/latest.json")}), {});
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());

    padded.insert(padded.size() - 3, " ");
    serve_manifest(server_, "/over.json", padded);
    const auto over_url = server_.url("/over.json");
    auto over = check_for_update(context_for({over_url}), {});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, UpdateErrorKind::Http);
    EXPECT_EQ(over.error().display_text(), "response body too large for url (" + over_url + ")");
}

// Someone on the path must not be able to forge or suppress the offer by
// pulling the request, or the package, off https.
TEST_F(CheckForUpdate, StaysOnHttpsUnlessInsecureTransportIsAllowed) {
    LocalServer secure{Transport::Https};
    serve_manifest(server_, "/plain.json", manifest_020);
    secure.handle("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server_.url("/plain.json"));
    });
    auto flat_with_url = [](const std::string& url) {
        return dated(R"("version":"0.2.0","url":")" + url + R"(","signature":"c2ln")");
    };
    serve_manifest(secure, "/http-package.json", flat_with_url("http://dl.test/q.exe"));
    serve_manifest(secure, "/file-package.json", flat_with_url("file:///tmp/q.exe"));
    serve_manifest(secure, "/upper-package.json", flat_with_url("HTTPS://dl.test/q.exe"));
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
        auto result = check_for_update(context, {});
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
    serve_manifest(server_, "/latest.json",
                   dated(R"("version":"0.2.0","url":"https://dl.test/dl/my пакет.zip","signature":"c2ln")"));
    auto result = check_for_update(context_for({server_.url("/latest.json")}), {});
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->download_url, "https://dl.test/dl/my%20%D0%BF%D0%B0%D0%BA%D0%B5%D1%82.zip");
}

// How the endpoints are tried in turn: which answer ends the check, which
// lets the next endpoint be asked, and which error is reported when none
// gives a manifest. "{0}", "{1}" … in an expected text stand for the
// addresses of the case's endpoints.
struct EndpointAnswer {
    enum Kind { Refused, NoContent, Body, CutBody, Status } kind;
    std::string body;  // Body: the manifest text; Status: the status body
    int status = 200;
};

EndpointAnswer refused() { return {EndpointAnswer::Refused, "", 0}; }
EndpointAnswer no_content() { return {EndpointAnswer::NoContent, "", 204}; }
EndpointAnswer body(std::string text) { return {EndpointAnswer::Body, std::move(text), 200}; }
EndpointAnswer cut_body() { return {EndpointAnswer::CutBody, "", 200}; }
EndpointAnswer status(int code, std::string text = {}) {
    return {EndpointAnswer::Status, std::move(text), code};
}

struct FallbackCase {
    std::string name;
    std::vector<EndpointAnswer> endpoints;
    std::optional<std::string> offered;  // the version offered when the check succeeds
    std::optional<UpdateErrorKind> error_kind;
    std::string error_text;
    std::vector<std::size_t> never_asked;
};

TEST_F(CheckForUpdate, TriesEndpointsInTurnAsTheTableSays) {
    const std::string no_version = R"({"url":"https://dl.test/q.exe","signature":"s"})";
    const auto decoding = [](const char* unreadable) {
        return FallbackCase{std::string("an unreadable success body ends the check at once: ") + unreadable,
                            {body(unreadable), body(manifest_020)},
                            std::nullopt,
                            UpdateErrorKind::Http,
                            "error decoding response body for url ({0})",
                            {1}};
    };
    const std::vector<FallbackCase> cases{
        // Earlier failures are forgotten and later endpoints are not asked.
        {"no content ends the check without an update",
         {refused(), no_content(), body(manifest_020)},
         std::nullopt,
         std::nullopt,
         "",
         {2}},
        decoding(""),
        decoding("not json"),
        decoding("{\"version\":"),
        decoding("\xFF\xFE"),
        {"a body cut short ends the check at once",
         {cut_body(), body(manifest_020)},
         std::nullopt,
         UpdateErrorKind::Http,
         "request or response body error for url ({0})",
         {1}},
        {"a refused connection is forgotten when a later endpoint answers",
         {refused(), body(manifest_020)},
         "0.2.0",
         std::nullopt,
         "",
         {}},
        {"an unreachable endpoint fails with the client's text",
         {refused()},
         std::nullopt,
         UpdateErrorKind::Http,
         "error sending request for url ({0})",
         {}},
        {"the most recent error is kept: manifest, then 500",
         {body(no_version), status(500, "oops")},
         std::nullopt,
         UpdateErrorKind::Manifest,
         "missing field `version`",
         {}},
        {"the most recent error is kept: manifest, refused, then 404",
         {body(no_version), refused(), status(404)},
         std::nullopt,
         UpdateErrorKind::Http,
         "error sending request for url ({1})",
         {}},
        {"the most recent error is kept: refused, then manifest",
         {refused(), body(no_version)},
         std::nullopt,
         UpdateErrorKind::Manifest,
         "missing field `version`",
         {}},
        {"every endpoint failing by status means no manifest",
         {status(404), status(404, "nothing here"), status(503)},
         std::nullopt,
         UpdateErrorKind::NoManifest,
         "Could not fetch a valid release JSON from the remote",
         {}},
    };
    for (std::size_t number = 0; number < cases.size(); ++number) {
        const FallbackCase& c = cases[number];
        SCOPED_TRACE(c.name);
        std::vector<std::string> urls;
        std::vector<std::unique_ptr<RawTcpResponder>> raw;
        std::vector<std::function<std::size_t()>> times_asked;
        for (std::size_t i = 0; i < c.endpoints.size(); ++i) {
            const EndpointAnswer& answer = c.endpoints[i];
            const std::string path = "/case-" + std::to_string(number) + "-" + std::to_string(i);
            switch (answer.kind) {
                case EndpointAnswer::Refused:
                    urls.push_back(refused_url());
                    times_asked.push_back([] { return std::size_t{0}; });
                    break;
                case EndpointAnswer::NoContent:
                case EndpointAnswer::CutBody: {
                    const std::string reply =
                        answer.kind == EndpointAnswer::NoContent
                            ? "HTTP/1.1 204 No Content\r\nContent-Length: 18\r\n\r\n{\"version\":\"9.0.0\""
                            : "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"version\":";
                    raw.push_back(
                        std::make_unique<RawTcpResponder>(std::vector<RawStep>{RawStep::send(reply)}));
                    urls.push_back(raw.back()->url(path));
                    times_asked.push_back(
                        [responder = raw.back().get()] { return responder->connections(); });
                    break;
                }
                case EndpointAnswer::Body:
                    serve_manifest(server_, path, answer.body);
                    urls.push_back(server_.url(path));
                    times_asked.push_back([this, path] { return server_.count_requests(path); });
                    break;
                case EndpointAnswer::Status:
                    server_.serve_status(path, answer.status, answer.body);
                    urls.push_back(server_.url(path));
                    times_asked.push_back([this, path] { return server_.count_requests(path); });
                    break;
            }
        }

        const auto result = check_for_update(context_for(urls), {});
        if (c.error_kind) {
            ASSERT_FALSE(result.has_value());
            std::string expected = c.error_text;
            for (std::size_t i = 0; i < urls.size(); ++i) {
                const std::string mark = "{" + std::to_string(i) + "}";
                if (const auto at = expected.find(mark); at != std::string::npos)
                    expected.replace(at, mark.size(), urls[i]);
            }
            EXPECT_EQ(result.error().kind, *c.error_kind);
            EXPECT_EQ(result.error().display_text(), expected);
        } else {
            ASSERT_TRUE(result.has_value()) << error_text(result);
            ASSERT_EQ(result->has_value(), c.offered.has_value());
            if (c.offered) {
                EXPECT_EQ((*result)->version, *c.offered);
            }
        }
        for (std::size_t i = 0; i < urls.size(); ++i) {
            const bool never =
                std::find(c.never_asked.begin(), c.never_asked.end(), i) != c.never_asked.end();
            if (c.endpoints[i].kind == EndpointAnswer::Refused) continue;
            EXPECT_EQ(times_asked[i](), never ? 0u : 1u) << "endpoint " << i;
        }
    }
}

// The redirects every update request meets (see redirect_cases.hpp); a
// redirect that ends the request ends the check with its address.
TEST_F(CheckForUpdate, FollowsRedirectsAsTheTableSays) {
    testing::RedirectServers servers("/latest.json");
    serve_manifest(servers.plain(), "/latest.json", manifest_020);
    serve_manifest(servers.secure(), "/latest.json", manifest_020);
    for (const testing::RedirectCase& c : servers.cases()) {
        SCOPED_TRACE(c.name);
        const std::size_t arrived_before = servers.arrivals(c);
        CheckContext context = context_for({c.url});
        context.http.allow_insecure_transport = c.allow_insecure_transport;
        const auto result = check_for_update(context, {});
        const std::size_t arrived = servers.arrivals(c) - arrived_before;
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
            EXPECT_EQ(result.error().display_text(), *c.error);
            EXPECT_EQ(arrived, 0u);
        } else {
            ASSERT_TRUE(result.has_value()) << error_text(result);
            EXPECT_TRUE(result->has_value());
            EXPECT_EQ(arrived, 1u);
        }
    }
}

TEST_F(CheckForUpdate, VerifiesTheServerOverHttps) {
    LocalServer secure(Transport::Https);
    serve_manifest(secure, "/latest.json", manifest_020);
    auto trusted = check_for_update(context_for({secure.url("/latest.json")}), {});
    ASSERT_TRUE(trusted.has_value()) << error_text(trusted);
    EXPECT_TRUE(trusted->has_value());

    // The system's trust store does not know the test CA.
    CheckContext system_store = context_for({secure.url("/latest.json")});
    system_store.http.ca_bundle_for_tests.reset();
    auto untrusted = check_for_update(system_store, {});
    ASSERT_FALSE(untrusted.has_value());
    EXPECT_EQ(untrusted.error().display_text(),
              "error sending request for url (" + secure.url("/latest.json") + ")");

    // localhost is in the certificate too.
    const std::string by_name = "https://localhost:" + std::to_string(secure.port()) + "/latest.json";
    auto named = check_for_update(context_for({by_name}), {});
    ASSERT_TRUE(named.has_value()) << error_text(named);

    system_store.settings.dangerous_accept_invalid_certs = true;
    auto relaxed = check_for_update(system_store, {});
    ASSERT_TRUE(relaxed.has_value()) << error_text(relaxed);
    ASSERT_TRUE(relaxed->has_value());
    EXPECT_TRUE((*relaxed)->http.accept_invalid_certs);
}

TEST_F(CheckForUpdate, RefusesACertificateForAnotherHost) {
    LocalServer other_host(Transport::HttpsOtherHost);
    serve_manifest(other_host, "/latest.json", manifest_020);
    auto result = check_for_update(context_for({other_host.url("/latest.json")}), {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display_text(),
              "error sending request for url (" + other_host.url("/latest.json") + ")");
    EXPECT_EQ(other_host.count_requests("/latest.json"), 0u);

    CheckContext relaxed = context_for({other_host.url("/latest.json")});
    relaxed.settings.dangerous_accept_invalid_hostnames = true;
    auto accepted = check_for_update(relaxed, {});
    ASSERT_TRUE(accepted.has_value()) << error_text(accepted);
    EXPECT_TRUE(accepted->has_value());
}

TEST_F(CheckForUpdate, FillsInEndpointPlaceholders) {
    server_.handle_unmatched(answer_with_manifest(flat_manifest("0.1.0")));
    CheckContext context =
        context_for({server_.url("/{{target}}/{{arch}}/{{current_version}}/latest.json?b={{bundle_type}}")});
    context.current_version = "0.1.0-rc.1+b.7";
    ASSERT_TRUE(check_for_update(context, {}).has_value());
    // The signature lies beside the manifest, the query kept.
    EXPECT_EQ(server_.requests().at(0).target, "/windows/x86_64/0.1.0-rc.1%2Bb.7/latest.json?b=nsis");
    EXPECT_EQ(server_.requests().at(1).target, "/windows/x86_64/0.1.0-rc.1%2Bb.7/latest.json.minisig?b=nsis");

    context.bundle_type = "portable";
    context.target = "windows-custom";
    ASSERT_TRUE(check_for_update(context, {}).has_value());
    EXPECT_EQ(server_.requests().at(2).target,
              "/windows-custom/x86_64/0.1.0-rc.1%2Bb.7/latest.json?b=unknown");
    EXPECT_EQ(server_.requests().at(3).target,
              "/windows-custom/x86_64/0.1.0-rc.1%2Bb.7/latest.json.minisig?b=unknown");
}

TEST_F(CheckForUpdate, ABadEndpointUrlEndsTheCheckAtOnce) {
    serve_manifest(server_, "/latest.json", manifest_020);
    auto relative = check_for_update(
        context_for({refused_url(), "/downloads/latest.json", server_.url("/latest.json")}), {});
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error().kind, UpdateErrorKind::BadEndpointUrl);
    EXPECT_EQ(relative.error().display_text(), "relative URL without a base");

    auto bad_port = check_for_update(
        context_for({"http://127.0.0.1:99999/latest.json", server_.url("/latest.json")}), {});
    ASSERT_FALSE(bad_port.has_value());
    EXPECT_EQ(bad_port.error().display_text(), "invalid port number");
    EXPECT_EQ(server_.count_requests("/latest.json"), 0u);
}

TEST_F(CheckForUpdate, NeedsAtLeastOneEndpoint) {
    auto result = check_for_update(context_for({}), {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::NoEndpoints);
    EXPECT_EQ(result.error().display_text(), "Updater does not have any endpoints set.");
}

TEST_F(CheckForUpdate, ChoosesThePlatformBeforeComparingVersions) {
    serve_manifest(server_, "/latest.json", dated(R"("version":"0.1.0","platforms":{
        "darwin-aarch64":{"url":"https://dl.test/mac","signature":"s"}})"));
    auto result = check_for_update(context_for({server_.url("/latest.json")}), {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::NoFallbackPlatform);
    EXPECT_EQ(
        result.error().display_text(),
        "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
        "response `platforms` object");
}

TEST_F(CheckForUpdate, TakesTheWindowsEntryWhenTheInstallerEntryIsMissing) {
    serve_manifest(server_, "/latest.json",
                   dated(R"("version":"0.3.0","url":"https://dl.test/flat","signature":"flat",
        "platforms":{"windows-x86_64":{"url":"https://dl.test/win.exe","signature":"win"},
                     "linux-x86_64":{"url":"https://dl.test/linux","signature":"lin"}})"));
    auto result = check_for_update(context_for({server_.url("/latest.json")}), {});
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->download_url, "https://dl.test/win.exe");
    EXPECT_EQ((*result)->signature, "win");
}

// Whoever can answer the manifest request must neither offer what the
// maker did not sign nor hold the client back with a manifest that was
// genuine once. "{sig}" in a text stands for the signature's address.
TEST_F(CheckForUpdate, ReadsOnlyASignedFreshManifestNoOlderThanTheNewestAccepted) {
    const testing::MinisignSigner other_signer;
    const std::string no_hold = "The update manifest's signature does not hold: ";
    const std::string offer_members = R"("version":"0.2.0","url":"https://dl.test/q.exe","signature":"c2ln")";
    const ManifestPublication a_second_later{{1740819601, 0}, "2025-03-01T09:00:01Z"};
    const ManifestPublication the_same_moment{{1740819600, 0}, "2025-03-01T09:00:00Z"};
    enum class Signature { Ours, Others, OfAnotherBody, NotAFile, None, Endless };
    struct Case {
        std::string name;
        std::string body;
        Signature signature;
        std::optional<ManifestPublication> accepted_before;
        std::optional<std::string> refusal;  // none: 0.2.0 is offered
    };
    const std::vector<Case> cases{
        {"signed, fresh, published as the newest accepted", manifest_020, Signature::Ours, the_same_moment,
         std::nullopt},
        {"unsigned", manifest_020, Signature::None, std::nullopt,
         "The update manifest is not signed: {sig} answered 404 Not Found"},
        {"signed with another key", manifest_020, Signature::Others, std::nullopt,
         no_hold + "The signature was created with a different key than the one provided"},
        {"changed after signing", manifest_020, Signature::OfAnotherBody, std::nullopt,
         no_hold + "The signature verification failed"},
        {"a signature that is no minisign file", manifest_020, Signature::NotAFile, std::nullopt,
         no_hold + "Invalid encoding in minisign data"},
        {"a signature that never ends", manifest_020, Signature::Endless, std::nullopt,
         "The update manifest's signature could not be fetched: response body too large for url ({sig})"},
        {"expired",
         R"({"pub_date":"2019-12-01T00:00:00Z","expires":"2020-01-01T00:00:00Z",)" + offer_members + "}",
         Signature::Ours, std::nullopt,
         "The update manifest expired at 2020-01-01T00:00:00Z; the update server must publish a fresh one"},
        {"no expiry", R"({"pub_date":"2025-03-01T12:00:00Z",)" + offer_members + "}", Signature::Ours,
         std::nullopt,
         "The update manifest does not say until when it holds (no `expires`), so an old copy could be "
         "served "
         "for ever"},
        {"no publication time", R"({"expires":"2100-01-01T00:00:00Z",)" + offer_members + "}",
         Signature::Ours, std::nullopt,
         "The update manifest does not say when it was published (no `pub_date`), so an older copy cannot be "
         "told apart"},
        {"published before the newest accepted", manifest_020, Signature::Ours, a_second_later,
         "The update manifest was published at 2025-03-01T12:00:00+03:00, before the one accepted earlier "
         "(2025-03-01T09:00:01Z); an older manifest is not taken again"},
    };
    for (std::size_t number = 0; number < cases.size(); ++number) {
        const Case& c = cases[number];
        SCOPED_TRACE(c.name);
        const std::string path = "/trust-" + std::to_string(number) + "/latest.json";
        const std::string signature_path = path + ".minisig";
        server_.serve_bytes(path, c.body, "application/json");
        switch (c.signature) {
            case Signature::Ours:
                server_.serve_bytes(signature_path, testing::manifest_signature_file(signer_, c.body));
                break;
            case Signature::Others:
                server_.serve_bytes(signature_path, testing::manifest_signature_file(other_signer, c.body));
                break;
            case Signature::OfAnotherBody:
                server_.serve_bytes(signature_path, testing::manifest_signature_file(signer_, c.body + " "));
                break;
            case Signature::NotAFile:
                server_.serve_bytes(signature_path, "untrusted comment: nothing else\n");
                break;
            case Signature::None:
                break;
            case Signature::Endless:
                server_.serve_endless(signature_path);
                break;
        }
        CheckContext context = context_for({server_.url(path)});
        context.http.limits.manifest_bytes = 64 * 1024;
        context.newest_accepted_manifest = c.accepted_before;
        std::vector<ManifestPublication> accepted;
        context.on_manifest_accepted = [&](const ManifestPublication& publication) {
            accepted.push_back(publication);
        };

        const auto result = check_for_update(context, {});
        EXPECT_EQ(server_.count_requests(signature_path), 1u);
        if (c.refusal) {
            std::string expected = *c.refusal;
            if (const auto at = expected.find("{sig}"); at != std::string::npos)
                expected.replace(at, 5, server_.url(signature_path));
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, UpdateErrorKind::ManifestTrust);
            EXPECT_EQ(result.error().display_text(), expected);
            EXPECT_TRUE(accepted.empty());
        } else {
            ASSERT_TRUE(result.has_value()) << error_text(result);
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ((*result)->version, "0.2.0");
            ASSERT_EQ(accepted.size(), 1u);
            EXPECT_EQ(accepted[0].instant, the_same_moment.instant);
            EXPECT_EQ(accepted[0].pub_date, "2025-03-01T12:00:00+03:00");
        }
    }
}

// A maker whose server cannot publish the signature builds with the
// option that reads unsigned manifests; the signature is then not asked for.
TEST_F(CheckForUpdate, ReadsAnUnsignedManifestOnlyWhenTheBuildAcceptsThem) {
    server_.serve_bytes("/unsigned.json",
                        R"({"version":"0.2.0","url":"https://dl.test/q.exe","signature":"c2ln"})",
                        "application/json");
    CheckContext context = context_for({server_.url("/unsigned.json")});
    EXPECT_FALSE(check_for_update(context, {}).has_value());
    context.settings.accept_unsigned_manifests = true;
    const auto result = check_for_update(context, {});
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->version, "0.2.0");
    EXPECT_EQ(server_.count_requests("/unsigned.json.minisig"), 1u);  // the first check's only
}

class CheckThroughProxy : public CheckForUpdate {
protected:
    CheckThroughProxy() {
        proxy_.handle_unmatched(answer_with_manifest(manifest_020));
        serve_manifest(server_, "/latest.json", manifest_020);
    }

    // The host does not exist: only a proxy can answer for it.
    const std::string remote_ = "http://update.invalid/latest.json";
    LocalServer proxy_;
};

// Which requests go through the proxy: the variables in any spelling, a
// configured proxy for every scheme, never HTTP_PROXY under CGI, never for a
// NO_PROXY host. The rules' own table is in proxy_selection_test; these cases
// show that the check really sends its request the chosen way.
TEST_F(CheckThroughProxy, SendsTheRequestTheWayTheTableSays) {
    struct ProxyCase {
        std::string name;
        std::vector<std::pair<std::string, std::string>> variables;  // "PROXY" stands for the proxy's origin
        bool configured;                                             // the proxy given in the settings
        bool remote;  // ask for the host only a proxy knows, or the local server
        bool via_proxy;
    };
    const std::vector<ProxyCase> cases{
        {"HTTP_PROXY", {{"HTTP_PROXY", "PROXY"}}, false, true, true},
        {"http_proxy", {{"http_proxy", "PROXY"}}, false, true, true},
        {"ALL_PROXY", {{"ALL_PROXY", "PROXY"}}, false, true, true},
        {"all_proxy", {{"all_proxy", "PROXY"}}, false, true, true},
        {"HTTP_PROXY under CGI", {{"HTTP_PROXY", "PROXY"}, {"REQUEST_METHOD", "GET"}}, false, false, false},
        {"http_proxy under CGI", {{"http_proxy", "PROXY"}, {"REQUEST_METHOD", "GET"}}, false, false, false},
        {"a NO_PROXY host", {{"HTTP_PROXY", "PROXY"}, {"NO_PROXY", "127.0.0.1"}}, false, false, false},
        {"a configured proxy despite NO_PROXY=*", {{"NO_PROXY", "*"}}, true, true, true},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment variables;
        for (const auto& [name, value] : c.variables)
            variables.set(name, value == "PROXY" ? proxy_.origin() : value);
        const std::size_t proxied_before = proxy_.requests().size();
        const std::size_t direct_before = server_.count_requests("/latest.json");
        CheckContext context = context_for({c.remote ? remote_ : server_.url("/latest.json")});
        if (c.configured) context.http.proxy = proxy_.origin();

        const auto result = check_for_update(context, {});
        ASSERT_TRUE(result.has_value()) << error_text(result);
        EXPECT_TRUE(result->has_value());
        const auto requests = proxy_.requests();
        // The manifest and its signature go the same way.
        EXPECT_EQ(requests.size() - proxied_before, c.via_proxy ? 2u : 0u);
        EXPECT_EQ(server_.count_requests("/latest.json") - direct_before, c.via_proxy ? 0u : 1u);
        EXPECT_EQ(server_.count_requests("/latest.json.minisig") - direct_before, c.via_proxy ? 0u : 1u);
        if (c.via_proxy && requests.size() == proxied_before + 2) {
            EXPECT_EQ(requests[proxied_before].target, remote_);
            EXPECT_EQ(requests[proxied_before].header("Host"), "update.invalid");
            EXPECT_EQ(requests.back().target, remote_ + ".minisig");
        }
    }
}

TEST_F(CheckThroughProxy, TunnelsHttpsThroughHttpsProxy) {
    ScopedEnvironment variables;
    variables.set("HTTPS_PROXY", proxy_.origin());
    variables.set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()));
    // The stand-in proxy refuses to tunnel, so the check fails; what matters
    // is that the tunnel was asked of the HTTPS proxy.
    auto result = check_for_update(context_for({"https://update.invalid/latest.json"}), {});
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
    serve_manifest(secure, "/latest.json", manifest_020);
    proxy_.handle("http://update.invalid/latest.json",
                  [&](const httplib::Request&, httplib::Response& response) {
                      response.set_redirect(secure.url("/latest.json"));
                  });
    ScopedEnvironment variables;
    variables.set("HTTP_PROXY", proxy_.origin());
    auto result = check_for_update(context_for({remote_}), {});
    ASSERT_TRUE(result.has_value()) << error_text(result);
    EXPECT_TRUE(result->has_value());
    EXPECT_EQ(proxy_.requests().size(), 1u);
    EXPECT_EQ(secure.count_requests("/latest.json"), 1u);
}

}  // namespace
}  // namespace quorvane::updates
