// The partial file of a download on Windows: whatever stands in its place
// that is not a plain file of ours (a folder, a second name of another file)
// is removed without being followed, and the download starts from an empty
// file; what it pointed at stays as it was. Symbolic links are not among the
// cases: Wine's CreateSymbolicLinkW reports success and makes nothing, and a
// link made on the Unix side is one Wine follows without telling, which is
// Wine's file system and not Windows'.
#include "updates/download/partial_file.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "windows_process.hpp"

namespace {

using namespace windows_testing;
using quorvane::updates::PartialFile;
namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PartialFileInPlace : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fresh_folder("partial \xD0\xA7\xD0\xB0\xD1\x81\xD1\x82\xD1\x8C");
        own = folder / L"own";
        elsewhere = folder / L"elsewhere";
        fs::create_directories(own);
        fs::create_directories(elsewhere);
        write(elsewhere / L"their.bin", "someone else's bytes");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder, own, elsewhere;
};

TEST_F(PartialFileInPlace, WhatIsNotAPlainFileOfOursIsRemovedNeverFollowed) {
    struct Case {
        std::string name;
        std::function<bool(const fs::path& at, const fs::path& elsewhere)> make;
    };
    const std::vector<Case> cases{
        {"a folder with a file in it",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             write(at / L"inside", "x");
             return true;
         }},
        {"a second name of another file",
         [](const fs::path& at, const fs::path& other) {
             return CreateHardLinkW(at.c_str(), (other / L"their.bin").c_str(), nullptr) != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path partial = own / L"package.part";
        ASSERT_TRUE(c.make(partial, elsewhere)) << "could not make it: error " << GetLastError();

        {
            auto opened = PartialFile::open(partial);
            ASSERT_TRUE(opened.has_value()) << opened.error().message();
            EXPECT_TRUE(opened->replaced_something());
            EXPECT_EQ(opened->size(), 0u);
            const std::array<std::uint8_t, 3> bytes{'M', 'Z', '!'};
            ASSERT_TRUE(opened->append(bytes).has_value());
        }

        const DWORD attributes = GetFileAttributesW(partial.c_str());
        EXPECT_EQ(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY), 0u);
        EXPECT_EQ(read(partial), "MZ!");
        EXPECT_EQ(read(elsewhere / L"their.bin"), "someone else's bytes");
        std::vector<fs::path> theirs;
        for (const auto& entry : fs::directory_iterator(elsewhere)) theirs.push_back(entry.path().filename());
        EXPECT_EQ(theirs, std::vector<fs::path>{L"their.bin"});
        fs::remove(partial);
    }
}

TEST_F(PartialFileInPlace, APlainFileOfOursIsTakenUpWithItsBytes) {
    const fs::path partial = own / L"package.part";
    write(partial, "first half");
    auto opened = PartialFile::open(partial);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_FALSE(opened->replaced_something());
    EXPECT_EQ(opened->size(), 10u);

    const auto missing = PartialFile::open(own / L"new.part");
    ASSERT_TRUE(missing.has_value()) << missing.error().message();
    EXPECT_FALSE(missing->replaced_something());
    EXPECT_EQ(missing->size(), 0u);
}

}  // namespace
