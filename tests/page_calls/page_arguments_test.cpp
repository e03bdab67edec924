// Every page operation reads its arguments through PageArguments: whatever a
// page sends, a getter answers with a value or an error that names the
// argument, never with an exception.
#include <gtest/gtest.h>

#include <cstdint>
#include <shell/page_arguments.hpp>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using shell::PageArguments;

// Reduces a result to one string so that a table needs a single expected column. A success shows
// no value here, so the tests compare values separately.
template <class T>
std::string outcome(const shell::Result<T>& result) {
    return result ? "ok" : result.error().message;
}

TEST(PageArguments, TextOnlyFromAString) {
    struct Case {
        Json args;
        std::string expected;
    };
    // An empty string is a value, but null counts as missing, just like an absent name. When the
    // arguments are not an object, that is reported before the name is looked for, even for the
    // list that contains "x".
    const std::vector<Case> cases = {
        {{{"x", "a"}}, "ok"},
        {{{"x", ""}}, "ok"},
        {{{"x", 1}}, "argument \"x\" must be a string"},
        {{{"x", Json::array({"a"})}}, "argument \"x\" must be a string"},
        {{{"x", {{"nested", "a"}}}}, "argument \"x\" must be a string"},
        {{{"x", true}}, "argument \"x\" must be a string"},
        {{{"x", nullptr}}, "missing argument \"x\""},
        {{{"y", "a"}}, "missing argument \"x\""},
        {Json::object(), "missing argument \"x\""},
        {Json::array({"x", "a"}), "arguments must be an object"},
        {Json("x"), "arguments must be an object"},
        {Json(nullptr), "arguments must be an object"},
        {Json(12), "arguments must be an object"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(PageArguments(c.args).text("x")), c.expected) << c.args.dump();
    }
    // Text outside ASCII must come back byte for byte.
    EXPECT_EQ(*PageArguments(Json{{"x", "été"}}).text("x"), "été");
}

TEST(PageArguments, IntegersAreWholeAndInRange) {
    struct Case {
        Json value;
        std::int64_t min, max;
        std::string expected;
        // Read only for rows that expect "ok", so refused rows leave it out.
        std::int64_t value_if_ok = 0;
    };
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    const std::string in_range = "argument \"x\" must be a whole number from -10 to 10";
    // The edges of the 64-bit range matter most. The double 9223372036854775808.0 is 2^63, one
    // above the highest value, yet the highest value converted to double rounds to that same
    // number, so a plain comparison as doubles would let it in. -2^63 is exact and is the lowest
    // value, so it passes. The largest unsigned value must be refused, not wrapped to -1.
    const std::vector<Case> cases = {
        {3, -10, 10, "ok", 3},
        {-10, -10, 10, "ok", -10},
        {3.0, -10, 10, "ok", 3},  // what JavaScript may send for 3
        {-0.0, -10, 10, "ok", 0},
        {11, -10, 10, in_range},
        {-11, -10, 10, in_range},
        {2.5, -10, 10, in_range},
        {"3", -10, 10, in_range},
        {"a", -10, 10, in_range},
        {true, -10, 10, in_range},
        {Json::array({3}), -10, 10, in_range},
        {Json::object(), -10, 10, in_range},
        {1e300, -10, 10, in_range},
        {-1e300, -10, 10, in_range},
        {std::numeric_limits<std::uint64_t>::max(), lowest, highest, "argument \"x\" must be a whole number"},
        {9223372036854775808.0, lowest, highest, "argument \"x\" must be a whole number"},
        {-9223372036854775808.0, lowest, highest, "ok", lowest},
        {highest, lowest, highest, "ok", highest},
        {lowest, lowest, highest, "ok", lowest},
    };
    for (const auto& c : cases) {
        const Json args{{"x", c.value}};
        auto got = PageArguments(args).integer("x", c.min, c.max);
        EXPECT_EQ(outcome(got), c.expected) << c.value.dump();
        // The value may be read only after a success; a refused row has none.
        if (got) {
            EXPECT_EQ(*got, c.value_if_ok) << c.value.dump();
        }
    }
    EXPECT_EQ(outcome(PageArguments(Json::object()).integer("x")), "missing argument \"x\"");
}

TEST(PageArguments, OptionalGettersTellAbsentFromWrong) {
    const Json args{{"text", "a"}, {"flag", false}, {"number", 4}, {"null", nullptr}, {"object", {{"k", 1}}}};
    const PageArguments given(args);
    // Two layers are told apart: the result holds an error for a wrong type, while a success holds
    // an empty optional for an absent or null argument.
    EXPECT_EQ(given.optional_text("absent").value(), std::nullopt);
    EXPECT_EQ(given.optional_text("null").value(), std::nullopt);
    EXPECT_EQ(given.optional_text("text").value(), "a");
    EXPECT_EQ(outcome(given.optional_text("flag")), "argument \"flag\" must be a string");
    // A false that was sent differs from no flag at all: an empty optional does not equal false,
    // so this would fail if the flag were taken as absent.
    EXPECT_EQ(given.optional_flag("flag").value(), false);
    EXPECT_EQ(outcome(given.optional_flag("number")), "argument \"number\" must be true or false");
    EXPECT_EQ(given.optional_integer("number", 0, 9).value(), 4);
    EXPECT_EQ(given.optional_integer("absent").value(), std::nullopt);
    EXPECT_EQ(outcome(given.optional_integer("text")), "argument \"text\" must be a whole number");
    // Objects come back as a pointer, null when absent, so callers must test it before use.
    EXPECT_EQ(given.optional_object("object").value()->at("k"), 1);
    EXPECT_EQ(given.optional_object("absent").value(), nullptr);
    EXPECT_EQ(outcome(given.optional_object("text")), "argument \"text\" must be an object");
    EXPECT_TRUE(given.has("text"));
    EXPECT_FALSE(given.has("null"));
    EXPECT_EQ(outcome(given.value("null")), "missing argument \"null\"");
    // Being optional covers the named argument, not the whole: arguments that are not an object
    // are still an error.
    EXPECT_EQ(outcome(PageArguments(Json::array()).optional_text("x")), "arguments must be an object");
}

TEST(PageArguments, TextsAreAListOfStringsOnly) {
    struct Case {
        Json value;
        std::string expected;
    };
    const std::string wrong = "argument \"x\" must be a list of strings";
    // One wrong element refuses the whole list instead of being skipped, and a single string is
    // not taken as a list of one. Empty lists and empty strings are fine.
    const std::vector<Case> cases = {
        {Json::array({"a", "", "b"}), "ok"},        {Json::array(), "ok"}, {Json::array({"a", 1}), wrong},
        {Json::array({Json::array({"a"})}), wrong}, {"a", wrong},          {Json::object(), wrong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(PageArguments(Json{{"x", c.value}}).texts("x")), c.expected) << c.value.dump();
    }
    // The inner braces become the array ["a","b"]: the JSON library builds an object from braces
    // only if each element is itself a pair that starts with a string.
    EXPECT_EQ(PageArguments(Json{{"x", {"a", "b"}}}).texts("x").value(),
              (std::vector<std::string>{"a", "b"}));
}

}  // namespace
