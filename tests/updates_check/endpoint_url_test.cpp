/*
 * Checks the string handling behind update URLs: encoding a version, filling endpoint
 * placeholders, parsing an absolute URL and escaping its text. The functions are tested separately
 * on plain strings, without any network access. Apart from the replacement-order test, each test
 * walks a table of input and expected result, so a new case is usually one more row. Results are
 * compared exactly, so even the letter case of hex digits counts.
 */
#include "updates/check/endpoint_url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/check/absolute_url.hpp"
#include "updates/http/url_escapes.hpp"

namespace quorvane::updates {
namespace {

TEST(PercentEncodeVersion, EncodesControlsDelPlusAndNonAscii) {
    // The NUL row passes its length of 3 because a string built from a bare literal would stop at
    // the NUL and test only "a". The last row fixes what stays as it is: URL delimiters and even
    // "%" pass through, so text that already holds an escape is not escaped twice.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"0.1.0", "0.1.0"},
        {"1.0.0-rc.1+build.5", "1.0.0-rc.1%2Bbuild.5"},
        {std::string("a\x00z", 3), "a%00z"},
        {"\x1F\x20\x7E\x7F", "%1F ~%7F"},
        {"\xC3\xA9", "%C3%A9"},
        {"/?#%&=", "/?#%&="},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode_version(text), encoded) << text;
}

TEST(SubstituteEndpointPlaceholders, ReplacesLiteralAndEncodedForms) {
    // The version carries a "+" so that the rows also show it being encoded on insertion: 1.0.0+b
    // must arrive as 1.0.0%2Bb. Unknown names and names padded with spaces are no placeholders and
    // stay in the URL untouched.
    const EndpointValues values{"1.0.0+b", "windows", "x86_64", "nsis"};
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://u.test/latest.json", "https://u.test/latest.json"},
        {"https://u.test/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
         "https://u.test/windows/x86_64/1.0.0%2Bb?b=nsis"},
        {"https://u.test/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/"
         "%7B%7Bbundle_type%7D%7D",
         "https://u.test/windows-x86_64/1.0.0%2Bb/nsis"},
        {"https://u.test/{{target}}/{{target}}", "https://u.test/windows/windows"},
        {"https://u.test/{{unknown}}/{{ target }}", "https://u.test/{{unknown}}/{{ target }}"},
    };
    for (const auto& [endpoint, url] : cases)
        EXPECT_EQ(substitute_endpoint_placeholders(endpoint, values), url);
}

TEST(SubstituteEndpointPlaceholders, ReplacesInAFixedOrder) {
    // current_version, target, arch, bundle_type: a value that brings in a
    // placeholder is expanded only when that placeholder comes later.
    const EndpointValues values{"0.1.0", "{{current_version}}-{{arch}}", "x86_64", "nsis"};
    // The pass for current_version finds nothing, the target pass then inserts both placeholders,
    // and the later arch pass fills only the second. Hence {{current_version}} survives in the
    // result.
    EXPECT_EQ(substitute_endpoint_placeholders("https://u.test/{{target}}", values),
              "https://u.test/{{current_version}}-x86_64");
    // The literal forms come after all encoded ones.
    EXPECT_EQ(substitute_endpoint_placeholders("https://u.test/%7B%7Btarget%7D%7D", values),
              "https://u.test/0.1.0-x86_64");
}

// Parsing also normalizes: the scheme becomes lower case, surrounding whitespace is dropped and an
// empty path becomes "/", even before a query. An explicit port and an escaped slash (%2F) are
// kept, since decoding the latter would split one path segment into two.
TEST(ParseAbsoluteUrl, AcceptsAbsoluteUrls) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://quorvane.ru/downloads/desktop/latest.json",
         "https://quorvane.ru/downloads/desktop/latest.json"},
        {"https://quorvane.ru", "https://quorvane.ru/"},
        {"HTTP://127.0.0.1:8080/a?b=c#d", "http://127.0.0.1:8080/a?b=c#d"},
        {"  https://u.test/p \n", "https://u.test/p"},
        {"https://u.test/a b", "https://u.test/a%20b"},
        // Escapes the client makes use upper-case hex; existing ones are kept.
        {"https://u.test/dl/my пакет.zip", "https://u.test/dl/my%20%D0%BF%D0%B0%D0%BA%D0%B5%D1%82.zip"},
        {"https://u.test/dl/my%20%d0%bf.zip", "https://u.test/dl/my%20%d0%bf.zip"},
        {"https://u.test/dl/%D0%BF?q=я b#ф", "https://u.test/dl/%D0%BF?q=%D1%8F%20b#%D1%84"},
        {"https://u.test/a%2Fb/c", "https://u.test/a%2Fb/c"},
        {"https://u.test?x=a b", "https://u.test/?x=a%20b"},
        {"https://[::1]:8443/x", "https://[::1]:8443/x"},
    };
    for (const auto& [text, written] : cases) {
        auto url = parse_absolute_url(text);
        // The assertion must come before the dereference, as the result holds either a URL or an
        // error. The message reads error() only when the check fails.
        ASSERT_TRUE(url.has_value()) << text << ": " << url.error();
        EXPECT_EQ(*url, written) << text;
    }
}

// Unlike parsing, escaping takes relative text and adds no trailing slash. In the /next row the
// "://" sits inside the query, so it must not be mistaken for the start of an authority.
TEST(EscapeUrlText, EscapesOnlyAfterTheAuthorityWithUpperCaseHex) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://u.test/a b", "https://u.test/a%20b"},
        {"/dl/my пакет.zip", "/dl/my%20%D0%BF%D0%B0%D0%BA%D0%B5%D1%82.zip"},
        {"/next?to=http://x y", "/next?to=http://x%20y"},
        {"//cdn.test/a b", "//cdn.test/a%20b"},
        {"https://u.test", "https://u.test"},
        {"/already%20%d0%bf", "/already%20%d0%bf"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(http::escape_url_text(text), escaped) << text;
    EXPECT_EQ(http::escape_url_text("/a\tb\x7f"), "/a%09b%7F");
}

// Text that does not start with a valid scheme counts as relative, which includes "1http" because
// a scheme must begin with a letter. Port 99999 is refused because it exceeds 65535.
TEST(ParseAbsoluteUrl, RejectsWithTheParsersReason) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "relative URL without a base"},
        {"/downloads/latest.json", "relative URL without a base"},
        {"latest.json", "relative URL without a base"},
        {"://u.test/", "relative URL without a base"},
        {"1http://u.test/", "relative URL without a base"},
        {"https://u.test:99999/", "invalid port number"},
        {"https://u.test:12ab/", "invalid port number"},
        {"https://[::1/", "invalid IPv6 address"},
        {"https://u<>.test/", "invalid domain character"},
    };
    for (const auto& [text, reason] : cases) {
        auto url = parse_absolute_url(text);
        ASSERT_FALSE(url.has_value()) << text << " parsed as " << *url;
        EXPECT_EQ(url.error(), reason) << text;
    }
}

}  // namespace
}  // namespace quorvane::updates
