/*
 * Runs tables of byte strings through is_valid_utf8 and to_utf8_lossy. The second test also feeds
 * the converter's output back to the validator, so the two must agree on what well-formed text is.
 */
#include "updates/signature/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::updates {
namespace {

TEST(Utf8, AcceptsOnlyShortestFormsOfScalarValues) {
    // The rows come in pairs on either side of a limit: ED 9F BF is accepted and ED A0 80, the
    // next code point U+D800, is refused; F4 8F BF BF passes and F4 90 80 80, U+110000, does not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ASCII", true},
        {"\xC3\xA9", true},           // é
        {"\xE2\x82\xAC", true},       // €
        {"\xF0\x9D\x84\x9E", true},   // 𝄞
        {"\xEF\xBF\xBF", true},       // U+FFFF
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
        {"\x80", false},              // continuation without a lead
        {"\xC0\x80", false},          // overlong NUL
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x80\x80", false},      // overlong
        {"\xF0\x80\x80\x80", false},  // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xE2\x82", false},  // cut short
        {"ok\xC3", false},    // cut short at the end
        {"\xC3\x28", false},  // bad continuation
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
    }
}

TEST(Utf8, LossyConversionReplacesEachMaximalBadSequenceOnce) {
    const std::string replacement = "\xEF\xBF\xBD";
    // A cut-off but so far correct start counts once: F0 9F 98 gives one mark. After ED only 80 to
    // 9F may follow, so ED A0 80 gives three. The literal with E2 82 is split because "\x82b"
    // would read b as another hex digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b/c", "a b/c"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\xE2\x82"
         "b",
         "a" + replacement + "b"},
        {"\xF0\x9F\x98", replacement},
        {"\xC0\x80", replacement + replacement},
        {"\xED\xA0\x80", replacement + replacement + replacement},
        {"\xFF\xFE", replacement + replacement},
        {"x\x80y", "x" + replacement + "y"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(to_utf8_lossy(text), expected) << ::testing::PrintToString(text);
        EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(text)));
    }
}

}  // namespace
}  // namespace quorvane::updates
