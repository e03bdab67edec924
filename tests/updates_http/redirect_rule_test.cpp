#include "updates/http/redirect_rule.hpp"

#include <gtest/gtest.h>

namespace quorvane::updates::http {
namespace {

ResponseHead answer(long status, std::optional<std::string> location) {
    ResponseHead head;
    head.status = status;
    if (location) head.headers.emplace_back("Location", *location);
    return head;
}

TEST(RedirectRule, OnlyA3xxOtherThan304WithALocationRedirects) {
    const std::string from = "https://updates.example/a/latest.json";
    struct Case {
        long status;
        std::optional<std::string> location;
        std::optional<std::string> target;  // "" for an unusable Location
        bool redirects;
    };
    const Case cases[] = {
        {301, "/b/next.json", "https://updates.example/b/next.json", true},
        {302, "other.json", "https://updates.example/a/other.json", true},
        {307, "https://mirror.example/x", "https://mirror.example/x", true},
        {308, "//cdn.example/y", "https://cdn.example/y", true},
        {303, "/with space", "https://updates.example/with%20space", true},
        {304, "/not-a-redirect", std::nullopt, false},
        {302, std::nullopt, std::nullopt, false},
        {200, "/ignored", std::nullopt, false},
        {399, "/edge", "https://updates.example/edge", true},
        {400, "/ignored", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.location.value_or("(none)"));
        const auto target = redirect_target(answer(c.status, c.location), from);
        ASSERT_EQ(target.has_value(), c.redirects);
        if (target) {
            EXPECT_EQ(target->url, c.target);
        }
    }
}

TEST(RedirectRule, HopsGoOnlyToHttpAndHttpsAndNeverBackFromHttps) {
    struct Case {
        std::string url;
        bool first_hop;
        bool from_https;
        bool allow_insecure;
        std::optional<HttpErrorKind> refused;
    };
    const Case cases[] = {
        {"https://a.example/", true, false, false, std::nullopt},
        {"http://a.example/", true, false, false, std::nullopt},
        {"ftp://a.example/", true, false, false, HttpErrorKind::Builder},
        {"ftp://a.example/", false, true, false, HttpErrorKind::Redirect},
        {"file:///etc/passwd", false, false, false, HttpErrorKind::Redirect},
        {"not a url", true, false, false, HttpErrorKind::Builder},
        {"http://a.example/", false, true, false, HttpErrorKind::Redirect},
        {"http://a.example/", false, true, true, std::nullopt},
        {"https://b.example/", false, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto allowed = check_hop_target(c.url, c.first_hop, c.from_https, c.allow_insecure);
        ASSERT_EQ(allowed.has_value(), !c.refused);
        if (!allowed) {
            EXPECT_EQ(allowed.error().kind, *c.refused);
        }
    }
}

TEST(RedirectRule, CredentialsStayBehindOnAHopToAnotherOrigin) {
    const Headers headers{{"Authorization", "Bearer secret"},
                          {"cookie", "a=b"},
                          {"Proxy-Authorization", "x"},
                          {"Accept", "application/json"}};
    const std::string original = "https://updates.example/latest.json";
    EXPECT_EQ(headers_for_hop(headers, original, "https://updates.example/other.json"), headers);
    EXPECT_EQ(headers_for_hop(headers, original, "https://updates.example:443/other.json"), headers);
    const Headers stripped{{"Accept", "application/json"}};
    EXPECT_EQ(headers_for_hop(headers, original, "https://mirror.example/latest.json"), stripped);
    EXPECT_EQ(headers_for_hop(headers, original, "http://updates.example/latest.json"), stripped);
    EXPECT_EQ(headers_for_hop(headers, original, "https://updates.example:8443/latest.json"), stripped);
}

}  // namespace
}  // namespace quorvane::updates::http
