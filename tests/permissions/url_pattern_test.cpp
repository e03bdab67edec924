#include "core/page_address.hpp"
#include "core/url_pattern.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::detail::parse_page_address;
using shell::detail::UrlPattern;

struct PatternCase {
    const char* pattern;
    std::vector<const char*> matching;
    std::vector<const char*> other;
};

// Different spellings of one place match: ":443" equals no port under https, ":08443" is port
// 8443, and 0x7f.0.0.1 and 2130706433 are both 127.0.0.1. User info in an address is ignored,
// while a trailing dot, a subdomain or another scheme makes a different place.
const PatternCase kCases[] = {
    {"https://quorvane.test/*",
     {"https://quorvane.test/", "https://quorvane.test", "https://quorvane.test/a/b?c=d#e",
      "https://quorvane.test:443/", "https://QUORVANE.TEST/", "https://u:p@quorvane.test/"},
     {"http://quorvane.test/", "https://www.quorvane.test/", "https://quorvane.test:8443/",
      "https://quorvane.test./", "https://test/", "https://quorvane.test.evil.example/",
      "wss://quorvane.test/"}},
    {"HTTPS://Quorvane.Test/*", {"https://quorvane.test/x"}, {"http://quorvane.test/x"}},
    {"https://quorvane.test:443/*", {"https://quorvane.test/"}, {"https://quorvane.test:8443/"}},
    {"https://quorvane.test:8443/*",
     {"https://quorvane.test:8443/", "https://quorvane.test:08443/x"},
     {"https://quorvane.test/", "https://quorvane.test:443/", "https://quorvane.test:8444/"}},
    {"http://quorvane.test/*",
     {"http://quorvane.test/", "http://quorvane.test:80/"},
     {"https://quorvane.test/", "http://quorvane.test:8080/"}},
    {"https://127.0.0.1/*",
     {"https://127.0.0.1/", "https://0x7f.0.0.1/", "https://2130706433/"},
     {"https://127.0.0.2/"}},
    {"https://[::1]:8443/*", {"https://[0:0::1]:8443/"}, {"https://[::1]/", "https://[::2]:8443/"}},
    {"https://quorvane%2Etest/*", {"https://quorvane.test/"}, {}},
};

TEST(UrlPattern, MatchesExactlySchemeHostAndPortAndAnythingAfter) {
    for (const auto& c : kCases) {
        const auto pattern = UrlPattern::parse(c.pattern);
        ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << pattern.error().message;
        for (const char* url : c.matching) {
            const auto address = parse_page_address(url);
            ASSERT_TRUE(address.has_value()) << url;
            EXPECT_TRUE(pattern->matches(*address)) << c.pattern << " should match " << url;
        }
        for (const char* url : c.other) {
            const auto address = parse_page_address(url);
            // An address that failed to parse would say nothing about the pattern, so the
            // non-matching ones must parse too; the refusal then comes from matches().
            ASSERT_TRUE(address.has_value()) << url;
            EXPECT_FALSE(pattern->matches(*address)) << c.pattern << " should not match " << url;
        }
    }
}

struct BadPatternCase {
    const char* pattern;
    const char* reason;  // part of the message
};

const BadPatternCase kBadPatterns[] = {
    {"quorvane.test/*", "no scheme"},
    {"://quorvane.test/*", "no scheme"},
    {"https:quorvane.test/*", "no scheme"},
    {"*://quorvane.test/*", "scheme"},
    {"http{s}?://quorvane.test/*", "scheme"},
    {"1https://quorvane.test/*", "invalid scheme"},
    {"file:///etc/*", "scheme other than"},
    {"chrome://settings/*", "scheme other than"},
    {"https:///*", "empty host"},
    {"https://:8443/*", "empty host"},
    {"https://*.quorvane.test/*", "host"},
    {"https://:sub.quorvane.test/*", "empty host"},
    {"https://quorvane.(test|ru)/*", "host"},
    {"https://quor vane.test/*", "invalid host"},
    {"https://[::1/*", "invalid host"},
    {"https://\xD0\xBA.test/*", "non-ASCII host"},
    {"https://quorvane.test:99999/*", "invalid port"},
    {"https://quorvane.test:65536/*", "invalid port"},
    {"https://quorvane.test:*/*", "invalid port"},
    {"https://quorvane.test:/*", "invalid port"},
    {"https://quorvane.test:44a/*", "invalid port"},
    {"https://user@quorvane.test/*", "user"},
    {"https://@QUORVANE_SERVICE_HOST@/*", "user"},
    {"https://quorvane.test", "must end in \"/*\""},
    {"https://quorvane.test/", "must end in \"/*\""},
    {"https://quorvane.test/app/*", "must end in \"/*\""},
    {"https://quorvane.test/*?*", "must end in \"/*\""},
    {"https://quorvane.test/*#*", "must end in \"/*\""},
    {"https://quorvane.test/:id", "must end in \"/*\""},
    {"https://quorvane.test?x", "must end in \"/*\""},
    {"", "no scheme"},
};

TEST(UrlPattern, RefusesWhatItCannotMatchFaithfullyAndNamesThePattern) {
    for (const auto& c : kBadPatterns) {
        const auto pattern = UrlPattern::parse(c.pattern);
        ASSERT_FALSE(pattern.has_value()) << c.pattern;
        const std::string& message = pattern.error().message;
        // The quotes are part of the search: the message has to name the whole pattern as written,
        // so that the entry at fault can be found.
        EXPECT_NE(message.find(std::string("\"") + c.pattern + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.pattern << ": " << message;
    }
}

}  // namespace
