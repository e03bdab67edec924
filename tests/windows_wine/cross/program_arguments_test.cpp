// The program's arguments come from the wide command line: letters outside
// the ANSI code page (a Cyrillic user folder) reach the handed-on list
// intact, as UTF-8.
#include "windows_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace windows_testing;
using Args = std::vector<std::string>;

// Ends an argument at each NUL, so empty ones survive: "\0x\0\0" gives "", "x", "". Empty text
// gives an empty list, and text after the last NUL is dropped.
Args split_nul(const std::string& text) {
    Args parts;
    std::size_t start = 0;
    for (auto at = text.find('\0'); at != std::string::npos; at = text.find('\0', start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

TEST(ProgramArguments, AreReadFromTheWideCommandLineAsUtf8) {
    const auto folder = fresh_folder("arguments");
    const auto output = folder / L"arguments.bin";
    const auto program = own_folder() / L"print_arguments.exe";
    // In the second case the backslash before the closing quote escapes it, so the argument ends
    // in a quote character instead of a backslash. The third doubles the backslash: one is kept,
    // the quote closes, and the next word is an argument of its own. The last holds a character
    // beyond 16 bits, a surrogate pair in the wide line and four bytes in UTF-8.
    const struct {
        std::wstring tail;  // the command line after the program and output file
        Args expected;
    } cases[] = {
        {LR"(--flag "a b")", {"--flag", "a b"}},
        {LR"("C:\Users\Иван\Документы\")", {"C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\"
                                            "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B\""}},
        {LR"("C:\Users\Иван\Документы\\" ёжик)", {"C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\"
                                                 "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B\\",
                                                 "\xD1\x91\xD0\xB6\xD0\xB8\xD0\xBA"}},
        {LR"("" x "")", {"", "x", ""}},
        {L"日本語 \U0001F600", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xF0\x9F\x98\x80"}},
    };
    for (const auto& c : cases) {
        // Otherwise the output of the case before could pass for this one's.
        std::filesystem::remove(output);
        const std::wstring line = L"\"" + program.wstring() + L"\" \"" + output.wstring() + L"\" " + c.tail;
        // Status 0 comes only after the output file is written and closed, so the wait below can
        // be short.
        ASSERT_EQ(run(line, 20s), 0ul) << narrow(line);
        const auto written = wait_for_file(output, 1s);
        ASSERT_TRUE(written) << narrow(line);
        EXPECT_EQ(split_nul(*written), c.expected) << narrow(line);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
