// A store's save on Windows: the new content replaces the old whole under a
// user's Cyrillic folder, nothing temporary stays behind, and a file the
// system will not let go of is a clear error with the old content intact.
#include "windows_process.hpp"

#include <shell/platform_files.hpp>

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace windows_testing;
using shell::platform::replace_file_atomically;

// Binary mode keeps line ends as stored. A file that cannot be opened reads as empty, so a match
// with non-empty content also shows that it exists.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists whatever the folder holds, so a leftover temporary file shows up under any name.
std::vector<std::filesystem::path> entries_of(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

class AtomicReplace : public ::testing::Test {
protected:
    void SetUp() override { folder = fresh_folder("replace \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

TEST_F(AtomicReplace, ReplacesTheWholeFileAndLeavesNothingBehind) {
    const auto file = folder / L"настройки.json";
    // Covers a target that does not exist yet. Its 31 characters outlast the 6 of "save 0", so a
    // save that overwrote in place without truncating would leave a tail for the loop to find.
    ASSERT_TRUE(replace_file_atomically(file, ".tmp-", "a first content, the longer one"));
    EXPECT_EQ(read(file), "a first content, the longer one");
    for (int i = 0; i < 50; ++i) {
        const std::string content = "save " + std::to_string(i);
        const auto replaced = replace_file_atomically(file, ".tmp-", content);
        ASSERT_TRUE(replaced) << replaced.error();
        ASSERT_EQ(read(file), content);
    }
    EXPECT_EQ(entries_of(folder), std::vector<std::filesystem::path>{file});
}

TEST_F(AtomicReplace, HeldOpenByAnotherIsAnErrorThatKeepsTheOldFile) {
    const auto file = folder / L"настройки.json";
    ASSERT_TRUE(replace_file_atomically(file, ".tmp-", "old"));
    // Open as a program that does not allow deleting or renaming it.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without a real handle nothing would block the replacement, and the test would prove nothing.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto replaced = replace_file_atomically(file, ".tmp-", "new");
    // Closed before the assertions: a failing ASSERT leaves the test at once, and a handle still
    // open would keep TearDown from removing the folder.
    CloseHandle(held);
    ASSERT_FALSE(replaced);
    // The message names the file the caller asked for, not the temporary one; the system's reason
    // follows the colon.
    const std::string start = "could not write \"" + narrow(file.wstring()) + "\": ";
    EXPECT_TRUE(replaced.error().starts_with(start)) << replaced.error();
    EXPECT_GT(replaced.error().size(), start.size()) << "no reason given";
    EXPECT_EQ(read(file), "old");
    // A failed replacement must clear away its temporary file too.
    EXPECT_EQ(entries_of(folder), std::vector<std::filesystem::path>{file});
}

TEST_F(AtomicReplace, InAMissingFolderSaysWhatItCouldNotCreate) {
    const auto file = folder / L"missing" / L"store.json";
    const auto replaced = replace_file_atomically(file, ".tmp-", "x");
    ASSERT_FALSE(replaced);
    // The prefix stops at ".tmp-" because the rest of the temporary name is not fixed. It also
    // shows that the temporary file belongs beside its target.
    const std::string start = "could not create \"" + narrow(file.wstring()) + ".tmp-";
    EXPECT_TRUE(replaced.error().starts_with(start)) << replaced.error();
    EXPECT_NE(replaced.error().find("\": "), std::string::npos) << replaced.error();
    // The failed save must not create the folder either.
    EXPECT_FALSE(std::filesystem::exists(folder / L"missing"));
}

}  // namespace
