/*
 * Checks from one table how blanks, quotes and backslashes split a Windows command line; the lines
 * hold arguments only, with no program name in front.
 */
#include <gtest/gtest.h>

#include <shell/platform.hpp>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(SplitWindowsCommandLine, FollowsTheWindowsArgumentRules) {
    // Backslashes count in pairs only before a quote. In \\\"a, three of them give one backslash
    // and an escaped quote, so the result is \"a; in "a\\" b, two give one backslash and the quote
    // closes, so b stands alone.
    const std::vector<std::pair<std::string, Args>> cases = {
        {"", {}},
        {"   \t ", {}},
        {"/P /R /UPDATE /ARGS", {"/P", "/R", "/UPDATE", "/ARGS"}},
        {"  a\t\tb  ", {"a", "b"}},
        {R"("a b")", {"a b"}},
        {R"("")", {""}},
        {R"(x "" y)", {"x", "", "y"}},
        {R"(pre"quoted part"post)", {"prequoted partpost"}},
        {R"(a\b\\c)", {R"(a\b\\c)"}},  // backslashes alone are literal
        {R"(\"a)", {R"("a)"}},         // odd run: literal quote
        {R"(\\"a b")", {R"(\a b)"}},   // even run: quote delimits
        {R"(\\\"a)", {R"(\"a)"}},
        {R"("a\\" b)", {R"(a\)", "b"}},
        {R"("a\"b")", {R"(a"b)"}},
        {R"("a""b")", {R"(a"b)"}},         // doubled quote inside quotes
        {R"("a""b c")", {R"(a"b)", "c"}},  // ...which also ends the quoting
        {R"(""")", {R"(")"}},
        {R"("unterminated)", {"unterminated"}},
        {"\"tab\tinside\"", {"tab\tinside"}},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(shell::platform::split_windows_command_line(line), expected) << line;
    }
}

}  // namespace
