// Page arguments and store files are parsed within a depth and a size limit,
// so nothing a page makes can drive a recursive copy or dump off the stack.
#include <gtest/gtest.h>

#include <shell/page_arguments.hpp>
#include <string>
#include <vector>

namespace {

// nested(2) is "[[]]". With braces the text is balanced but not valid JSON beyond one level, which
// is enough where the depth check refuses it first.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

// Gives valid JSON at each depth: nested_objects(2) is {"a":{"a":1}}.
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
    // Brackets within strings do not count. In the fifth case the escaped quote keeps the string
    // open, so its four brackets are text and the depth is 1. In the sixth the backslash is itself
    // escaped, the string closes and [[]] counts, giving 3. Stray closing brackets leave the depth
    // at 0.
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
    // 128 levels pass and 129 do not. The 129 nested objects take 775 bytes, well under 4096, so
    // it is the depth that refuses them. The spaced list is one level deep but 4102 bytes long, so
    // there it is the size.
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
            // This must be ASSERT: the next line reads error(), which exists only when there is no
            // value.
            ASSERT_FALSE(parsed.has_value()) << c.text.substr(0, 40);
            EXPECT_EQ(parsed.error().message, c.error);
        }
    }
}

TEST(BoundedJson, AbsurdDepthIsRefusedNotFollowed) {
    // Deep enough that any recursion per level would overflow the stack.
    for (const auto& text : {nested(2'000'000), nested(2'000'000, '{', '}'), nested_objects(500'000),
                             std::string(3'000'000, '[')}) {
        // These texts are at most about 4 MB, below the default size limit, so the depth is what
        // refuses them. The last one is never closed and still gets the depth message, not the one
        // for invalid JSON.
        auto parsed = shell::parse_bounded_json(text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().message, "arguments are nested too deeply: more than 128 levels");
    }
}

TEST(BoundedJson, DefaultLimitsAreTheDocumentedOnes) {
    const shell::JsonLimits limits;
    EXPECT_EQ(limits.max_depth, 128u);
    EXPECT_EQ(limits.max_bytes, 64u * 1024u * 1024u);
    // 1,000,003 bytes at depth 1: length alone, below the limit, is no reason to refuse.
    auto wide = shell::parse_bounded_json("[" + std::string(1'000'000, ' ') + "1]");
    EXPECT_TRUE(wide.has_value());
}

}  // namespace
