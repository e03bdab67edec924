// The files and folders a user keeps for themself, on Windows: a small file
// is read only when it is a regular file within its cap, and a folder made
// for the user alone is accepted as the user's own, while a file in its
// place is not.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <optional>
#include <shell/own_folder.hpp>
#include <shell/small_file.hpp>
#include <string>
#include <vector>

#include "windows_process.hpp"

namespace {

using namespace windows_testing;
using namespace shell::platform;
namespace fs = std::filesystem;

// Binary mode keeps the byte count equal to the string's length, which the cap cases below rely
// on. The temporary stream closes at the end of the statement, so the content is on disk before a
// test reads it.
void write(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

// Each test works in a fresh folder with a non-ASCII name, so the paths handed to the platform
// code cannot pass by being plain ASCII.
class OwnFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = fresh_folder("own \xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB\xD1\x8B"); }
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

TEST_F(OwnFiles, OnlyARegularFileWithinTheCapIsRead) {
    // An empty refusal means the read must succeed and give content; otherwise content is not
    // looked at.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::uint64_t cap;
        std::optional<SmallFileRefusal> refusal;
        std::string content;
    };
    // The cap is inclusive: five bytes under a cap of 5 are read, six are refused as TooBig.
    const std::vector<Case> cases = {
        {"a regular file", [](const fs::path& at) { write(at, "{\"held\":3}"); }, 64, std::nullopt,
         "{\"held\":3}"},
        {"a file of exactly the cap", [](const fs::path& at) { write(at, "12345"); }, 5, std::nullopt,
         "12345"},
        {"a file one byte over the cap", [](const fs::path& at) { write(at, "123456"); }, 5,
         SmallFileRefusal::TooBig, ""},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, 64,
         SmallFileRefusal::NotARegularFile, ""},
        {"nothing", [](const fs::path&) {}, 64, SmallFileRefusal::Missing, ""},
    };
    // The index gives each case a name of its own, so what one case leaves cannot stand in
    // another's way, and the last case finds nothing at its path.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path file = folder / (L"запись-" + std::to_wstring(i));
        c.make(file);

        const auto read = read_small_file(file, c.cap);

        if (!c.refusal) {
            ASSERT_TRUE(read.has_value()) << small_file_refusal_text(read.error());
            EXPECT_EQ(*read, c.content);
        } else {
            ASSERT_FALSE(read.has_value()) << "read: " << *read;
            EXPECT_EQ(read.error().refusal, *c.refusal) << small_file_refusal_text(read.error());
        }
    }
}

TEST_F(OwnFiles, AFolderMadeForTheUserIsTheUsersOwnAndAFileInItsPlaceIsNot) {
    const fs::path made = folder / L"загрузки";
    const auto own = make_own_folder(made);
    ASSERT_TRUE(own.has_value()) << folder_problem_text(own.error());
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_TRUE(check_own_folder(made).has_value()) << "made again, it is still the user's";
    EXPECT_TRUE(make_own_folder(made).has_value());

    // Making a folder where a file stands must fail with NotAFolder instead of counting the
    // existing name as success.
    write(folder / L"файл", "not a folder");
    const auto file = make_own_folder(folder / L"файл");
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().doubt, FolderDoubt::NotAFolder);
    // Checking only looks: a name that does not exist is reported as Missing, where
    // make_own_folder would have created it.
    const auto missing = check_own_folder(folder / L"нет");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().doubt, FolderDoubt::Missing);
}

}  // namespace
