// Page arguments and store files are parsed within a depth and a size limit,
// so nothing a page makes can drive a recursive copy or dump off the stack.
#include <gtest/gtest.h>

#include <shell/page_arguments.hpp>
#include <string>
#include <vector>

namespace {

// A depth of 3 gives "[[[]]]". With braces the text is not valid JSON beyond one level, so it
// suits only cases refused before the syntax matters.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

// A depth of 2 gives {"a":{"a":1}}. The innermost 1 is needed because a key without a value would
// not parse.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

TEST(JsonNestingDepth, CountsContainersAndSkipsStrings) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    // Brackets inside strings must not count, and escapes decide where a string ends. In the fifth
    // case the escaped quote keeps the string open, leaving depth 1; in the sixth the escaped
    // backslash lets the string close, so the two arrays after it count and the depth is 3.
    // Closers without an opener leave the depth at 0.
    const std::vector<Case> cases = {
        {"1", 0},
        {"{}", 1},
        {"[[],[[]]]", 3},
        {R"({"a":"[[[[","b":["]"]})", 2},
        {R"(["\"[[[["])", 1},
        {R"(["\\",[[]]])", 3},
        {nested_objects(5), 5},
        {"]]]]", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::json_nesting_depth(c.text), c.depth) << c.text;
}

TEST(BoundedJson, RefusesDeepAndLargeTextBeforeParsing) {
    const shell::JsonLimits limits{.max_depth = 128, .max_bytes = 4096};
    struct Case {
        std::string text;
        std::string error;  // empty: parses
    };
    // Each case trips one limit only. 129 nested objects take 129 * 5 + 1 + 129 = 775 bytes, well
    // under 4096, while the padded array is 4102 bytes but one level deep.
    const std::vector<Case> cases = {
        {nested(128), ""},
        {nested_objects(128), ""},
        {nested(129), "arguments are nested too deeply: more than 128 levels"},
        {nested_objects(129), "arguments are nested too deeply: more than 128 levels"},
        {"[" + std::string(4100, ' ') + "]", "arguments are too large: more than 4096 bytes"},
        {"{\"a\":", "arguments are not valid JSON"},
        {"", "arguments are not valid JSON"},
        {"\"\xff\"", "arguments are not valid JSON"},
        {"[1,]", "arguments are not valid JSON"},
    };
    for (const auto& c : cases) {
        auto parsed = shell::parse_bounded_json(c.text, limits);
        if (c.error.empty()) {
            EXPECT_TRUE(parsed.has_value()) << c.text.substr(0, 40) << ": " << parsed.error().message;
        } else {
            // This must stop the test, since reading `error()` from a successful result is
            // undefined.
            ASSERT_FALSE(parsed.has_value()) << c.text.substr(0, 40);
            EXPECT_EQ(parsed.error().message, c.error);
        }
    }
}

// All four texts stay far below the default size limit, so depth alone refuses them. The brace run
// and the unclosed brackets are not valid JSON either, yet the depth error is expected, which pins
// the depth check ahead of the syntax check.
TEST(BoundedJson, AbsurdDepthIsRefusedNotFollowed) {
    // Deep enough that any recursion per level would overflow the stack.
    for (const auto& text : {nested(2'000'000), nested(2'000'000, '{', '}'), nested_objects(500'000),
                             std::string(3'000'000, '[')}) {
        auto parsed = shell::parse_bounded_json(text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().message, "arguments are nested too deeply: more than 128 levels");
    }
}

// The limits every page call is parsed with: 128 levels and 64 MiB of text
// are accepted, one more of either is refused.
TEST(BoundedJson, DefaultLimitsHoldAtTheirEdges) {
    EXPECT_TRUE(shell::parse_bounded_json(nested(128)).has_value());
    auto deep = shell::parse_bounded_json(nested(129));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().message, "arguments are nested too deeply: more than 128 levels");

    const std::size_t ceiling = 64u * 1024u * 1024u;
    // The two brackets and the 1 take three bytes, so the padding brings the text to exactly 64
    // MiB.
    std::string wide = "[" + std::string(ceiling - 3, ' ') + "1]";
    ASSERT_EQ(wide.size(), ceiling);
    EXPECT_TRUE(shell::parse_bounded_json(wide).has_value());
    // One more space inside the array keeps the JSON valid and one level deep, so only the size
    // can refuse it.
    wide.insert(1, " ");
    auto too_wide = shell::parse_bounded_json(wide);
    ASSERT_FALSE(too_wide.has_value());
    EXPECT_EQ(too_wide.error().message, "arguments are too large: more than 67108864 bytes");
}

}  // namespace
