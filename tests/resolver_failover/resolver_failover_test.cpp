// The update client resolves through its DNS-over-HTTPS resolvers in order,
// moving on only when one gives no answer, and never asks the system: the
// service host here is a name no system resolver knows.

#include "updates/http/resolver_failover.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <vector>

#include "updates/http/http_client.hpp"

namespace {

using namespace std::chrono_literals;
using quorvane::testing::LocalServer;
using quorvane::testing::RawStep;
using quorvane::testing::RawTcpResponder;
using quorvane::testing::Transport;
namespace http = quorvane::updates::http;

// The .test domain is reserved for testing and is not delegated in the public DNS, so a lookup
// that strays outside the test's resolvers cannot succeed.
constexpr const char* kServiceName = "other-host.test";

// The A record 127.0.0.1 for kServiceName, no records for its other types,
// NXDOMAIN for every other name; a malformed question gets FORMERR.
std::string dns_answer(const std::string& query) {
    // The cast keeps bytes of 128 and above from turning negative where char is signed. Nothing is
    // bounds-checked here, so callers compare the position with the size first.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(query[at]); };
    std::string answer = query.substr(0, std::min<std::size_t>(query.size(), 2));
    // The reply must start with the two-byte ID of the query; a query shorter than that is padded
    // with zeros.
    answer.resize(2, '\0');
    // The question follows the fixed 12-byte DNS header.
    std::size_t at = 12;
    std::string name;
    // A name is a run of labels, each a length byte followed by that many characters, ended by a
    // zero byte. For other-host.test the lengths are 10 and 4, so the position moves from 12 to 23
    // to 28. Lengths of 64 and above are not plain labels and stop the loop, as does a label
    // running past the end.
    while (at < query.size() && byte(at) != 0 && byte(at) < 64 && at + 1 + byte(at) <= query.size()) {
        if (!name.empty()) name += '.';
        name += query.substr(at + 1, byte(at));
        at += 1 + byte(at);
    }
    // After the name there must be room for the zero byte, two bytes of type and two of class. The
    // size is tested before the byte is read, so a truncated query is not read beyond its end.
    if (query.size() < 12 || at + 5 > query.size() || byte(at) != 0) {
        return answer + std::string("\x81\x81\0\0\0\0\0\0\0\0", 10);
    }
    // Name, type and class are echoed back unchanged: 28 + 5 - 12 = 21 bytes for the service name.
    const std::string question = query.substr(12, at + 5 - 12);
    const bool known = name == kServiceName;
    const bool type_a = byte(at + 1) == 0 && byte(at + 2) == 1;
    // The last four bits are the result code: 0 for a known name, 3 for one that does not exist.
    // The explicit lengths on these literals matter because several of them contain zero bytes,
    // which would otherwise cut the string short.
    answer += known ? std::string("\x81\x80", 2) : std::string("\x81\x83", 2);
    // The four counts: one question, one or no answer, and nothing in the two remaining sections.
    answer += std::string("\0\x01\0", 3) + (known && type_a ? '\x01' : '\0') + std::string(4, '\0');
    answer += question;
    // The record's name is a pointer back to offset 12, where the echoed question begins. Then
    // come type A, class IN, a lifetime of 60 seconds (0x3c), a length of 4 and the address.
    if (known && type_a) answer += std::string("\xc0\x0c\0\x01\0\x01\0\0\0\x3c\0\x04\x7f\0\0\x01", 16);
    return answer;
}

// A DNS-over-HTTPS resolver on 127.0.0.1 that counts the questions it answers.
struct Resolver {
    LocalServer server{Transport::Https};
    // Atomic because the server may answer on another thread, and shared because the handler keeps
    // its own reference: this member is destroyed before the server declared above it.
    std::shared_ptr<std::atomic<int>> questions = std::make_shared<std::atomic<int>>(0);

    Resolver() {
        server.handle("/dns-query",
                      [questions = questions](const httplib::Request& request, httplib::Response& response) {
                          ++*questions;
                          response.set_content(dns_answer(request.body), "application/dns-message");
                      });
    }
    std::string url() const { return server.url("/dns-query"); }
};

// The resolver address of a listener that accepts and never answers.
std::string silent_resolver_url(const RawTcpResponder& silent) {
    // The resolver is given by address, so reaching it needs no name lookup of its own.
    return "https://127.0.0.1:" + std::to_string(silent.port()) + "/dns-query";
}

// A port on which nothing listens: the resolver there refuses.
std::string refusing_resolver_url() {
    // A real server is started to obtain a port and then destroyed. The URL has to be read before
    // the reset, while the server still exists.
    auto closed = std::make_unique<LocalServer>(Transport::Https);
    const std::string url = closed->url("/dns-query");
    closed.reset();
    return url;
}

quorvane::updates::HttpSettings settings_with(std::vector<std::string> resolvers) {
    quorvane::updates::HttpSettings settings;
    settings.ca_bundle_for_tests = quorvane::testing::test_ca_path();
    // Bounds the wait for a silent resolver; the time limit of 20 seconds in the test of that case
    // leaves ample room above it.
    settings.limits.connect_timeout = 2s;
    settings.dns_over_https_urls = std::move(resolvers);
    return settings;
}

class ResolverFailover : public ::testing::Test {
protected:
    // Proxy variables on the machine running the tests could send the request elsewhere, so they
    // stay out of the environment for the fixture's lifetime.
    quorvane::testing::ScopedEnvironment environment =
        quorvane::testing::ScopedEnvironment::without_proxy_variables();
    LocalServer service{Transport::HttpsOtherHost};

    void SetUp() override { service.serve_bytes("/latest.json", "{}", "application/json"); }

    std::string service_url() const {
        return "https://" + std::string(kServiceName) + ":" + std::to_string(service.port()) + "/latest.json";
    }

    // Each call builds a new client, so nothing held by one client object can spare the next fetch
    // its lookup.
    std::expected<http::Response, http::HttpError> fetch(std::vector<std::string> resolvers) {
        auto client = http::Client::create(settings_with(std::move(resolvers)));
        if (!client) return std::unexpected(client.error());
        return client->get(service_url(), {}, 1024);
    }
};

TEST_F(ResolverFailover, ARefusingFirstResolverGivesWayToTheSecond) {
    Resolver second;
    auto response = fetch({refusing_resolver_url(), second.url()});
    ASSERT_TRUE(response) << response.error().detail;
    EXPECT_EQ(response->head.status, 200);
    // Only a lower bound, since one fetch may ask for several record types.
    EXPECT_GT(*second.questions, 0);
}

TEST_F(ResolverFailover, ASilentFirstResolverGivesWayAfterTheConnectTimeOut) {
    RawTcpResponder silent{{RawStep::stay_silent()}};
    Resolver second;
    const auto started = std::chrono::steady_clock::now();
    auto response = fetch({silent_resolver_url(silent), second.url()});
    ASSERT_TRUE(response) << response.error().detail;
    EXPECT_EQ(response->head.status, 200);
    EXPECT_GT(silent.connections(), 0u) << "the first resolver was never asked";
    EXPECT_GT(*second.questions, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(ResolverFailover, AnAnsweringFirstResolverIsTheOnlyOneAsked) {
    Resolver first;
    RawTcpResponder second{{RawStep::stay_silent()}};
    // Repeated so that a client taking its resolvers in turn would reach the second one and be
    // caught.
    for (int request = 0; request < 2; ++request) {
        auto response = fetch({first.url(), silent_resolver_url(second)});
        ASSERT_TRUE(response) << response.error().detail;
    }
    EXPECT_GT(*first.questions, 0);
    EXPECT_EQ(second.connections(), 0u);
}

TEST_F(ResolverFailover, WithEveryResolverDeadTheRequestFailsWithoutReachingTheService) {
    RawTcpResponder silent{{RawStep::stay_silent()}};
    // Mixes both kinds of failure. The silent resolver stands behind a refusing one, so a
    // connection to it proves that the first refusal did not end the search.
    auto response = fetch({refusing_resolver_url(), silent_resolver_url(silent), refusing_resolver_url()});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, http::HttpErrorKind::Request);
    EXPECT_GT(silent.connections(), 0u) << "the list was not tried to its end";
    // With no address for the name, no request can have arrived; one that did would mean the name
    // had been resolved some other way.
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
