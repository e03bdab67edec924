// The update client resolves only through its DNS-over-HTTPS resolvers: each
// gets about a second, the one that answered is asked first by every later
// request of the process, and every wait is told as it happens. The service
// host here is a name no system resolver knows, and every request allows
// ten minutes to connect, so a failover that waited for the connect
// time-out would hang until the test's own time-out fails it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <quorvane/testing/doh_resolver.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <set>
#include <string>
#include <vector>

#include "updates/http/http_client.hpp"

namespace {

using namespace std::chrono_literals;
using quorvane::testing::DohResolver;
using quorvane::testing::LocalServer;
using quorvane::testing::RawStep;
using quorvane::testing::RawTcpResponder;
using quorvane::testing::Transport;
using quorvane::testing::UnansweredListener;
using quorvane::updates::HttpSettings;
using quorvane::updates::TransportWait;
using Kind = TransportWait::Kind;
namespace http = quorvane::updates::http;

const std::string kServiceName = "other-host.test";
const std::set<std::string> kKnown{kServiceName};
const std::set<std::string> kNothingKnown;

std::string resolver_url(int port) { return "https://127.0.0.1:" + std::to_string(port) + "/dns-query"; }

// A port on which nothing listens: the resolver there refuses.
std::string refusing_resolver_url() {
    auto closed = std::make_unique<LocalServer>(Transport::Https);
    const int port = closed->port();
    closed.reset();
    return resolver_url(port);
}

// The https address of a listener that never accepts: connecting hangs, as
// towards a resolver whose packets a filter drops.
std::string dropping_resolver_url(const UnansweredListener& listener) {
    std::string url = listener.url("/dns-query");
    return "https" + url.substr(url.find(':'));
}

// One resolver that gives no address, and what it saw.
struct DeadResolver {
    std::string name;
    std::string url;
    std::function<std::size_t()> times_reached;  // connections or questions; unknown for some
};

// Every way a first resolver can fail, the ones that cost time first.
struct DeadResolvers {
    UnansweredListener dropping;
    RawTcpResponder tls_silent{{RawStep::stay_silent()}};
    DohResolver quiet{kKnown};
    DohResolver ignorant{kNothingKnown};

    DeadResolvers() { quiet.go_quiet(true); }

    std::vector<DeadResolver> all() {
        return {
            {"drops the connection attempt", dropping_resolver_url(dropping), {}},
            {"accepts and never completes TLS", resolver_url(tls_silent.port()),
             [this] { return tls_silent.connections(); }},
            {"takes the question and never answers", quiet.url(),
             [this] { return static_cast<std::size_t>(quiet.questions()); }},
            {"refuses connections", refusing_resolver_url(), {}},
            {"does not know the name", ignorant.url(),
             [this] { return static_cast<std::size_t>(ignorant.questions()); }},
        };
    }
};

struct Told {
    Kind kind;
    std::string resolver;
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& told, std::ostream* out) {
    *out << static_cast<int>(told.kind) << " " << told.resolver;
}

class ResolverFailover : public ::testing::Test {
protected:
    quorvane::testing::ScopedEnvironment environment =
        quorvane::testing::ScopedEnvironment::without_proxy_variables();
    LocalServer service{Transport::HttpsOtherHost};
    std::vector<TransportWait> told;

    void SetUp() override { service.serve_bytes("/latest.json", "{}", "application/json"); }

    std::string service_url() const {
        return "https://" + kServiceName + ":" + std::to_string(service.port()) + "/latest.json";
    }

    HttpSettings settings_with(std::vector<std::string> resolvers) {
        HttpSettings settings;
        settings.ca_bundle_for_tests = quorvane::testing::test_ca_path();
        settings.limits.connect_timeout = 10min;
        settings.limits.slow_name_lookup_bound = 2s;
        // Told waits have a test of their own.
        settings.limits.long_wait = 1min;
        settings.dns_over_https_urls = std::move(resolvers);
        settings.on_wait = [this](const TransportWait& wait) { told.push_back(wait); };
        return settings;
    }

    std::expected<http::Response, http::HttpError> fetch(const HttpSettings& settings) {
        told.clear();
        auto client = http::Client::create(settings);
        if (!client) return std::unexpected(client.error());
        return client->get(service_url(), {}, 1024);
    }
    std::expected<http::Response, http::HttpError> fetch(std::vector<std::string> resolvers) {
        return fetch(settings_with(std::move(resolvers)));
    }

    // What was told, without the texts; each for the service host.
    std::vector<Told> told_kinds() const {
        std::vector<Told> kinds;
        for (const auto& wait : told) {
            EXPECT_EQ(wait.host, kServiceName);
            kinds.push_back({wait.kind, wait.resolver});
        }
        return kinds;
    }
};

TEST_F(ResolverFailover, AFirstResolverThatGivesNoAddressGivesWayAndLaterRequestsAskTheOtherFirst) {
    DeadResolvers dead;
    for (const DeadResolver& first : dead.all()) {
        SCOPED_TRACE(first.name);
        DohResolver second{kKnown};
        const std::size_t service_requests = service.requests().size();

        auto response = fetch({first.url, second.url()});
        ASSERT_TRUE(response) << response.error().detail;
        EXPECT_EQ(response->head.status, 200);
        EXPECT_EQ(told_kinds(), (std::vector<Told>{{Kind::LookingUp, first.url},
                                                   {Kind::ResolverFailed, first.url},
                                                   {Kind::LookingUp, second.url()},
                                                   {Kind::Connecting, ""}}));
        const std::size_t first_reached = first.times_reached ? first.times_reached() : 0;
        if (first.times_reached) {
            EXPECT_GT(first_reached, 0u) << "the first resolver was never asked";
        }
        const int second_asked = second.questions();
        EXPECT_GT(second_asked, 0);

        // A new client, as the download after the check: the resolver that
        // answered goes first, and the dead one is not asked at all.
        response = fetch({first.url, second.url()});
        ASSERT_TRUE(response) << response.error().detail;
        EXPECT_EQ(told_kinds(), (std::vector<Told>{{Kind::LookingUp, second.url()}, {Kind::Connecting, ""}}));
        if (first.times_reached) {
            EXPECT_EQ(first.times_reached(), first_reached);
        }
        EXPECT_GT(second.questions(), second_asked);
        EXPECT_EQ(service.requests().size(), service_requests + 2);
    }
}

TEST_F(ResolverFailover, AnAnsweringFirstResolverIsTheOnlyOneAsked) {
    DohResolver first{kKnown};
    DohResolver second{kKnown};
    second.go_quiet(true);
    for (int request = 0; request < 2; ++request) {
        auto response = fetch({first.url(), second.url()});
        ASSERT_TRUE(response) << response.error().detail;
        EXPECT_EQ(told_kinds(), (std::vector<Told>{{Kind::LookingUp, first.url()}, {Kind::Connecting, ""}}));
    }
    EXPECT_GT(first.questions(), 0);
    EXPECT_EQ(second.questions(), 0);
}

TEST_F(ResolverFailover, WithEveryResolverDeadTheRequestFailsWithTheResolversNamedAndTheServiceUntouched) {
    DeadResolvers dead;
    std::vector<std::string> urls;
    for (const auto& resolver : dead.all()) urls.push_back(resolver.url);

    auto response = fetch(urls);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, http::HttpErrorKind::Request);
    EXPECT_EQ(response.error().display_text(), "error sending request for url (" + service_url() + ")");
    const std::string& detail = response.error().detail;
    EXPECT_TRUE(detail.starts_with("no DNS-over-HTTPS resolver gave the address of " + kServiceName + ": "))
        << detail;
    for (const auto& url : urls)
        EXPECT_NE(detail.find(url), std::string::npos) << url << " missing: " << detail;
    EXPECT_TRUE(service.requests().empty());
    for (auto& resolver : dead.all()) {
        if (resolver.times_reached) {
            EXPECT_GT(resolver.times_reached(), 0u) << resolver.name << " was not asked";
        }
    }

    // Every one asked once with the short bound; those that merely ran out
    // of time once more with the longer one, then the end is told.
    std::vector<Told> expected;
    for (const auto& url : urls) {
        expected.push_back({Kind::LookingUp, url});
        expected.push_back({Kind::ResolverFailed, url});
    }
    for (const auto& url : {urls[0], urls[1], urls[2]}) {
        expected.push_back({Kind::LookingUp, url});
        expected.push_back({Kind::ResolverFailed, url});
    }
    expected.push_back({Kind::NoResolver, ""});
    EXPECT_EQ(told_kinds(), expected);
    EXPECT_EQ(told[1].reason, "no answer within 1000 ms");
    EXPECT_EQ(told[11].reason, "no answer within 2000 ms");
}

TEST_F(ResolverFailover, AResolverSlowerThanTheShortBoundIsAskedAgainWithTheLongerOneAndTheWaitIsTold) {
    DohResolver slow{kKnown};
    slow.answer_after(1500ms);
    HttpSettings settings = settings_with({slow.url()});
    settings.limits.name_lookup_bound = 500ms;
    settings.limits.slow_name_lookup_bound = 10s;
    settings.limits.long_wait = 700ms;

    auto response = fetch(settings);
    ASSERT_TRUE(response) << response.error().detail;
    EXPECT_EQ(told_kinds(), (std::vector<Told>{{Kind::LookingUp, slow.url()},
                                               {Kind::ResolverFailed, slow.url()},
                                               {Kind::LookingUp, slow.url()},
                                               {Kind::StillWaiting, slow.url()},
                                               {Kind::Connecting, ""}}));
    EXPECT_EQ(told[1].reason, "no answer within 500 ms");
}

// A service that a filter lets resolve but not answer: what the request is
// stuck on is told once the wait is long, while it lasts.
TEST_F(ResolverFailover, AServiceThatDoesNotAnswerIsToldWithTheStageItIsStuckIn) {
    struct Case {
        std::string name;
        std::string url;
        std::string stage;
    };
    UnansweredListener dropping;
    RawTcpResponder tls_silent{{RawStep::stay_silent()}};
    const std::string silent_https =
        "https://127.0.0.1:" + std::to_string(tls_silent.port()) + "/latest.json";
    const std::vector<Case> cases{
        {"drops the connection attempt", dropping.url("/latest.json"), "connecting"},
        {"accepts and never completes TLS", silent_https, "TLS handshake"},
        {"accepts and never answers the request", tls_silent.url("/latest.json"), "waiting for the answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpSettings settings = settings_with({});
        settings.limits.connect_timeout = 3s;
        settings.limits.stall_window = 3s;
        settings.limits.long_wait = 500ms;
        told.clear();
        auto client = http::Client::create(settings);
        ASSERT_TRUE(client);
        auto response = client->get(c.url, {}, 1024);
        ASSERT_FALSE(response);
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0].kind, Kind::Connecting);
        EXPECT_EQ(told[1].kind, Kind::StillWaiting);
        EXPECT_EQ(told[1].host, "127.0.0.1");
        EXPECT_EQ(told[1].resolver, "");
        EXPECT_EQ(told[1].reason, c.stage);
    }
}

TEST_F(ResolverFailover, ACancelDuringALookupEndsTheRequestWithoutAskingFurther) {
    DohResolver quiet{kKnown};
    quiet.go_quiet(true);
    DohResolver second{kKnown};
    bool cancelled = false;
    HttpSettings settings = settings_with({quiet.url(), second.url()});
    settings.limits.name_lookup_bound = 10min;
    settings.cancelled = [&cancelled] { return cancelled; };
    settings.on_wait = [&](const TransportWait& wait) {
        told.push_back(wait);
        if (wait.kind == Kind::LookingUp) cancelled = true;
    };
    auto response = fetch(settings);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, http::HttpErrorKind::Cancelled);
    EXPECT_EQ(second.questions(), 0);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
