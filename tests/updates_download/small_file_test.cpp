// Reading back a small file the one safe way: only a regular file by that
// very name, within the size cap, is read; a link, a pipe, a folder or a
// bigger file is refused before a byte is read, and a pipe never blocks.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <shell/small_file.hpp>
#include <string>
#include <vector>

namespace shell::platform {
namespace {

namespace fs = std::filesystem;

// Each row makes one kind of directory entry, reads it under its own cap and expects either the
// exact content or one particular refusal. Matching the reason as well as the failure keeps, say,
// a link from passing as merely missing.
TEST(SmallFile, OnlyARegularFileWithinTheCapIsRead) {
    const TempFolder temp;
    // Target of the link row. It is a readable regular file well inside that row's cap of 64, so
    // the link itself is the only ground for refusal.
    const fs::path secret = temp / "secret";
    quorvane::testing::write_file(secret, "not for the reader");
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::uint64_t cap;
        std::optional<SmallFileRefusal> refusal;  // none: read
        std::string content;
    };
    // Two rows pin the cap as inclusive: five bytes under a cap of 5 are read, six under the same
    // cap are TooBig. An empty file counts as a successful read of an empty string, not as
    // Missing.
    const std::vector<Case> cases = {
        {"a regular file", [](const fs::path& at) { quorvane::testing::write_file(at, "{\"held\":3}"); }, 64,
         std::nullopt, "{\"held\":3}"},
        {"a file of exactly the cap", [](const fs::path& at) { quorvane::testing::write_file(at, "12345"); },
         5, std::nullopt, "12345"},
        {"an empty file", [](const fs::path& at) { quorvane::testing::write_file(at, ""); }, 5, std::nullopt,
         ""},
        {"a file one byte over the cap",
         [](const fs::path& at) { quorvane::testing::write_file(at, "123456"); }, 5, SmallFileRefusal::TooBig,
         ""},
        {"a link to a readable file", [&](const fs::path& at) { fs::create_symlink(secret, at); }, 64,
         SmallFileRefusal::Link, ""},
        {"a dangling link", [&](const fs::path& at) { fs::create_symlink(temp / "nowhere", at); }, 64,
         SmallFileRefusal::Link, ""},
        {"a pipe nobody writes to", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, 64,
         SmallFileRefusal::NotARegularFile, ""},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, 64,
         SmallFileRefusal::NotARegularFile, ""},
        {"a device that never ends", [](const fs::path&) {}, 64, SmallFileRefusal::NotARegularFile, ""},
        {"nothing", [](const fs::path&) {}, 64, SmallFileRefusal::Missing, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The device row is picked out by its name, so the string here must match the one in the
        // table; otherwise the path would be a file nobody made. Other rows get a fresh name from
        // their index, such as file-3.
        const fs::path file = c.name == "a device that never ends" ? fs::path("/dev/zero")
                                                                   : temp / ("file-" + std::to_string(i));
        c.make(file);

        // A reader that waited for a writer on the pipe would hang here rather than fail an
        // expectation.
        const auto read = read_small_file(file, c.cap);

        if (!c.refusal) {
            ASSERT_TRUE(read.has_value()) << small_file_refusal_text(read.error());
            EXPECT_EQ(*read, c.content);
        } else {
            ASSERT_FALSE(read.has_value()) << "read: " << *read;
            EXPECT_EQ(read.error().refusal, *c.refusal) << small_file_refusal_text(read.error());
        }
    }
    EXPECT_EQ(quorvane::testing::read_file(secret), "not for the reader");
}

}  // namespace
}  // namespace shell::platform
