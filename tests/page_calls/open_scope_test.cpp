// The open service's default check, without a regular expression: the same
// answers as the pattern ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ and time
// that does not grow with the address.
#include "core/open_scope.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// An address needs a known prefix, one word character and at least one more character that is not
// a line break.
TEST(DefaultOpenScope, TableOfAddresses) {
    struct Case {
        std::string address;
        bool allowed;
    };
    const std::string mega(1'000'000, 'a');
    const std::vector<Case> cases = {
        {"https://example.org", true},
        {"http://example.org/path?q#f", true},
        {"mailto:someone@example.org", true},
        {"tel:123", true},
        {"https://ab", true},
        {"https://a.", true},
        {"https://a", false},
        {"https://", false},
        {"https://.example.org", false},
        {"https://-a", false},
        {"https://a\nb", false},
        {"https://a\rb", false},
        {"https://ab\n", true},
        {"https://é.org", false},
        {"HTTPS://example.org", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:", false},
        {"tel:+123", false},
        {" https://example.org", false},
        {"", false},
        {"https://" + mega, true},
        {"https://a" + std::string(1'000'000, '/'), true},
        {"https://" + std::string(1'000'000, '.'), false},
        {"https://a\n" + mega, false},
        {"mailto:" + mega, true},
        {std::string(1'000'000, 'h'), false},
    };
    for (const auto& c : cases) {
        // Only the first 40 bytes are printed, so a failing long case does not flood the log.
        EXPECT_EQ(shell::default_open_scope_allows(c.address), c.allowed) << c.address.substr(0, 40);
    }
}

// The regular expression is the reference for short addresses, where it is safe.
TEST(DefaultOpenScope, AgreesWithThePatternOnShortAddresses) {
    const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    // Beside whole prefixes there are cut-off ones, such as "http:/", which a following '/'
    // completes, and one with a letter in front, which the anchor must refuse.
    const std::vector<std::string> prefixes = {"",        "h",    "http:/", "http://",  "https://",
                                               "mailto:", "tel:", "tel",    "xhttps://"};
    // Holds word characters, punctuation, both line breaks and a lone byte above ASCII. With 9
    // prefixes, 12 * 12 pairs and 3 tails this makes 3888 addresses.
    const std::vector<char> alphabet = {'a', 'Z', '0', '_', '.', '-', '/', '\n', '\r', ' ', '@', '\xc3'};
    for (const auto& prefix : prefixes) {
        for (char a : alphabet) {
            for (char b : alphabet) {
                for (const std::string& tail : {std::string(), std::string(1, 'x'), std::string("\n")}) {
                    std::string address = prefix + a + b + tail;
                    EXPECT_EQ(shell::default_open_scope_allows(address), std::regex_search(address, pattern))
                        << address;
                    std::string shorter = prefix + a;
                    EXPECT_EQ(shell::default_open_scope_allows(shorter), std::regex_search(shorter, pattern))
                        << shorter;
                }
            }
        }
    }
}

}  // namespace
