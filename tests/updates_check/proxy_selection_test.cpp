/*
 * Runs choose_proxy over a table of small environments and checks both the proxy and the exclusion
 * list that come back. Each row carries its variables in a map, and a lambda over that map is
 * passed in as the lookup, so a row needs no change to the variables of the test process. The
 * order pinned here is the configured value first, then the variable for the URL's scheme, then
 * the ALL_PROXY pair.
 */
#include "updates/http/proxy_selection.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvane::updates::http {
namespace {

// The map holds just the variables that exist for the row, so a missing name means unset while a
// name with "" means set but empty. The expected results are plain strings: no proxy is expected
// as "", not as nullopt.
struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string scheme;
    std::optional<std::string> configured;
    std::string proxy;
    std::string no_proxy;
};

TEST(ChooseProxy, FollowsTheSettingsThenTheStandardVariables) {
    const std::vector<Case> cases{
        {"nothing set", {}, "http", std::nullopt, "", ""},
        {"upper-case http", {{"HTTP_PROXY", "http://p:1"}}, "http", std::nullopt, "http://p:1", ""},
        {"lower-case http", {{"http_proxy", "http://p:2"}}, "http", std::nullopt, "http://p:2", ""},
        {"upper case first",
         {{"HTTP_PROXY", "http://up"}, {"http_proxy", "http://low"}},
         "http",
         std::nullopt,
         "http://up",
         ""},
        {"http proxy not for https", {{"HTTP_PROXY", "http://p:1"}}, "https", std::nullopt, "", ""},
        {"upper-case https", {{"HTTPS_PROXY", "http://s:1"}}, "https", std::nullopt, "http://s:1", ""},
        {"lower-case https", {{"https_proxy", "http://s:2"}}, "https", std::nullopt, "http://s:2", ""},
        {"https proxy not for http", {{"HTTPS_PROXY", "http://s:1"}}, "http", std::nullopt, "", ""},
        {"all for http", {{"ALL_PROXY", "socks5://a:1"}}, "http", std::nullopt, "socks5://a:1", ""},
        {"lower-case all for https", {{"all_proxy", "http://a:2"}}, "https", std::nullopt, "http://a:2", ""},
        {"scheme variable beats all",
         {{"ALL_PROXY", "http://a"}, {"HTTPS_PROXY", "http://s"}},
         "https",
         std::nullopt,
         "http://s",
         ""},
        {"empty value is unset",
         {{"HTTP_PROXY", ""}, {"http_proxy", "http://low"}},
         "http",
         std::nullopt,
         "http://low",
         ""},
        {"CGI ignores HTTP_PROXY",
         {{"HTTP_PROXY", "http://p"}, {"REQUEST_METHOD", "GET"}},
         "http",
         std::nullopt,
         "",
         ""},
        {"CGI ignores http_proxy",
         {{"http_proxy", "http://p"}, {"REQUEST_METHOD", "GET"}},
         "http",
         std::nullopt,
         "",
         ""},
        {"CGI falls back to ALL_PROXY",
         {{"HTTP_PROXY", "http://p"}, {"ALL_PROXY", "http://a"}, {"REQUEST_METHOD", ""}},
         "http",
         std::nullopt,
         "http://a",
         ""},
        {"CGI keeps HTTPS_PROXY",
         {{"HTTPS_PROXY", "http://s"}, {"REQUEST_METHOD", "POST"}},
         "https",
         std::nullopt,
         "http://s",
         ""},
        {"no_proxy passed on",
         {{"HTTP_PROXY", "http://p"}, {"NO_PROXY", "127.0.0.1,.local"}},
         "http",
         std::nullopt,
         "http://p",
         "127.0.0.1,.local"},
        {"lower-case no_proxy",
         {{"HTTP_PROXY", "http://p"}, {"no_proxy", "*"}},
         "http",
         std::nullopt,
         "http://p",
         "*"},
        {"configured beats everything",
         {{"HTTP_PROXY", "http://p"}, {"NO_PROXY", "*"}},
         "http",
         std::string("http://configured:3"),
         "http://configured:3",
         ""},
        {"configured serves https too",
         {},
         "https",
         std::string("http://configured:3"),
         "http://configured:3",
         ""},
    };
    for (const Case& c : cases) {
        auto lookup = [&](const char* name) -> std::optional<std::string> {
            auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        ProxyChoice choice = choose_proxy(c.scheme, c.configured, lookup);
        EXPECT_EQ(choice.proxy, c.proxy) << c.name;
        EXPECT_EQ(choice.no_proxy, c.no_proxy) << c.name;
    }
}

}  // namespace
}  // namespace quorvane::updates::http
