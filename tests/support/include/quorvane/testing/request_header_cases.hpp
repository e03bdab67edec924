#pragma once

// What every request of the update service carries, whatever it fetches:
// HTTP/1.1, GET, the service's own User-Agent, no offer of compression, one
// Accept (the settings' own when they have one, in any letter case, else
// the road's default), the settings' extra headers; and, after a redirect
// to another server, the extra headers without the credentials. The check
// and the download run the same cases through `expect_request_heads`.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/testing/local_server.hpp"

namespace quorvane::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RequestHeaderCase {
    std::string name;
    HeaderList extra;                   // the settings' extra headers
    std::optional<std::string> accept;  // none: the road's default
    HeaderList first_server_gets;       // besides Accept and User-Agent
    bool redirected_to_another_server = false;
    HeaderList other_server_gets;  // after the redirect
    std::vector<std::string> other_server_never_gets;
};

inline std::vector<RequestHeaderCase> request_header_cases() {
    return {
        {"no extra headers", {}, std::nullopt, {}, false, {}, {}},
        {"their Accept wins, in capitals",
         {{"ACCEPT", "*/*"}, {"Authorization", "Bearer t"}},
         "*/*",
         {{"Authorization", "Bearer t"}},
         false,
         {},
         {}},
        {"their Accept wins, in lower case",
         {{"accept", "application/vnd.quorvane+json"}, {"X-Channel", "beta"}},
         "application/vnd.quorvane+json",
         {{"X-Channel", "beta"}},
         false,
         {},
         {}},
        {"credentials stay with the first server",
         {{"Authorization", "Bearer t"}, {"Cookie", "session=1"}, {"X-Channel", "beta"}},
         std::nullopt,
         {{"Authorization", "Bearer t"}, {"Cookie", "session=1"}, {"X-Channel", "beta"}},
         true,
         {{"X-Channel", "beta"}},
         {"Authorization", "Cookie"}},
    };
}

// `fetch` runs the road against the address with the extra headers; what it
// returns does not matter here, only what the servers received.
inline void expect_request_heads(
    const std::function<void(const std::string& url, const HeaderList& extra)>& fetch,
    std::string_view default_accept) {
    for (const RequestHeaderCase& c : request_header_cases()) {
        SCOPED_TRACE(c.name);
        LocalServer first;
        LocalServer other;
        first.serve_bytes("/answer", "MZ");
        other.serve_bytes("/answer", "MZ");
        first.handle("/moved", [&other](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(other.url("/answer"));
        });
        fetch(first.url(c.redirected_to_another_server ? "/moved" : "/answer"), c.extra);

        const auto expect_common = [&](const RecordedRequest& request) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.version, "HTTP/1.1");
            EXPECT_EQ(request.headers.count("Accept"), 1u);
            EXPECT_EQ(request.header("Accept"), c.accept.value_or(std::string(default_accept)));
            EXPECT_EQ(request.header("User-Agent"), "quorvane-updater/0.1.0");
            EXPECT_FALSE(request.has_header("Accept-Encoding"));
        };
        const auto received = first.requests();
        ASSERT_EQ(received.size(), 1u);
        expect_common(received[0]);
        for (const auto& [name, value] : c.first_server_gets)
            EXPECT_EQ(received[0].header(name), value) << name;

        const auto moved = other.requests();
        ASSERT_EQ(moved.size(), c.redirected_to_another_server ? 1u : 0u);
        if (moved.empty()) continue;
        expect_common(moved[0]);
        for (const auto& [name, value] : c.other_server_gets) EXPECT_EQ(moved[0].header(name), value) << name;
        for (const auto& name : c.other_server_never_gets) EXPECT_FALSE(moved[0].has_header(name)) << name;
    }
}

}  // namespace quorvane::testing
