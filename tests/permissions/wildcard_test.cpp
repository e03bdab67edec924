/*
 * Runs pairs of pattern and text through wildcard_matches and compares each verdict with the one
 * in the table: a match must cover the whole text, heeds case, and treats '*' alone as special,
 * standing for any run of characters, even none.
 */
#include "core/wildcard.hpp"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
    const char* pattern;
    const char* text;
    bool matches;
};

// "a*b*c" refuses "a-c-b" because the pieces must appear in pattern order and no 'c' follows the
// 'b'.
constexpr WildcardCase kCases[] = {
    {"*", "main", true},
    {"*", "", true},
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "main2", false},
    {"main", "", false},
    {"", "", true},
    {"", "x", false},
    {"main*", "main", true},
    {"main*", "main-settings", true},
    {"main*", "mai", false},
    {"*main", "the-main", true},
    {"*main", "main-x", false},
    {"a*b*c", "abc", true},
    {"a*b*c", "a-b-b-c", true},
    {"a*b*c", "a-c-b", false},
    {"a*b", "ab-b", true},  // the first 'b' must be given back to the star
    {"a*b", "ab-bx", false},
    {"**", "anything", true},
    {"?", "x", false},  // only '*' is special
    {"?", "?", true},
    {"[ab]", "a", false},
    {"[ab]", "[ab]", true},
};

TEST(Wildcard, MatchesTheWholeLabelWithStarAsAnySequence) {
    for (const auto& c : kCases) {
        EXPECT_EQ(shell::detail::wildcard_matches(c.pattern, c.text), c.matches)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
    }
}

}  // namespace
