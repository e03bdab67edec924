/*
 * Hands shell::StoreFile damaged, unreadable and leftover files, then checks both what the store
 * holds and what remains on disk. Each test writes raw bytes into its own TempFolder, opens s.json
 * there as a store, and reads the folder back directly instead of asking the store. Copies set
 * aside are recognised by their file name prefix, so the tests depend on the store file being
 * called s.json.
 */
#include "core/store_file.hpp"
#include "quorvane/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The stream is a temporary, so the bytes are flushed and the file closed before the call returns
// and a store opens it.
void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory order is unspecified, so a caller expecting several copies has to sort what it reads
// from them.
std::vector<fs::path> corrupt_copies(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("s.json.corrupt-")) found.push_back(entry.path());
    return found;
}

// With auto_save on, a successful set() reaches the disk without a save() call, which the
// parameterised test relies on.
const shell::StoreFile::Options with_defaults{.defaults = {{"theme", "dark"}}, .auto_save = true};

class CorruptStoreFile : public ::testing::TestWithParam<std::string> {};

// Anything but a JSON object is kept aside byte for byte, and the store
// starts over from its defaults.
TEST_P(CorruptStoreFile, IsKeptAsideAndTheStoreStartsFromDefaults) {
    TempFolder folder;
    const fs::path file = folder.path() / "s.json";
    write_bytes(file, GetParam());

    auto store = shell::StoreFile::open(file, with_defaults);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    EXPECT_EQ((*store)->entries(), (std::vector<std::pair<std::string, Json>>{{"theme", "dark"}}));

    const auto copies = corrupt_copies(folder.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_bytes(copies.front()), GetParam());

    // This set() rewrites s.json; the copy is read again afterwards to show that saving leaves it
    // alone.
    ASSERT_TRUE((*store)->set("k", 1));
    EXPECT_EQ(Json::parse(read_bytes(file)), Json({{"theme", "dark"}, {"k", 1}}));
    EXPECT_EQ(read_bytes(copies.front()), GetParam());
}

// Valid JSON that is not an object, such as 42 or null, counts as corrupt too. The last value
// needs its explicit length of 5, because a plain literal would end at the leading zero byte.
INSTANTIATE_TEST_SUITE_P(Contents, CorruptStoreFile,
                         ::testing::Values("", "{", "{\"a\": 1", "{\"a\": 1} trailing", "[1, 2]", "\"text\"",
                                           "null", "42", std::string("\0\xff\xfe{}", 5)));

TEST(CorruptStoreFileTwice, EachCorruptVersionIsKept) {
    TempFolder folder;
    const fs::path file = folder.path() / "s.json";
    write_bytes(file, "first {");
    auto store = shell::StoreFile::open(file, with_defaults);
    ASSERT_TRUE(store.has_value());
    // Changed behind the open store's back: open() set the first version aside, reload() must do
    // the same with this one under a different name.
    write_bytes(file, "second {");
    ASSERT_TRUE((*store)->reload());

    std::vector<std::string> kept;
    for (const auto& copy : corrupt_copies(folder.path())) kept.push_back(read_bytes(copy));
    std::ranges::sort(kept);
    EXPECT_EQ(kept, (std::vector<std::string>{"first {", "second {"}));
    EXPECT_EQ((*store)->get("theme"), Json("dark"));
}

// A store path that cannot be read as a file is an error, not an empty store:
// a later save would otherwise destroy whatever is there.
TEST(UnreadableStoreFile, IsAnErrorAndIsLeftAlone) {
    TempFolder folder;
    const fs::path file = folder.path() / "s.json";
    // A directory cannot be read as a file even by root, unlike a file with its permissions
    // removed.
    fs::create_directory(file);
    write_bytes(file / "inside", "keep me");

    auto store = shell::StoreFile::open(file, with_defaults);
    ASSERT_FALSE(store.has_value());
    EXPECT_NE(store.error().message.find("s.json"), std::string::npos) << store.error().message;
    EXPECT_EQ(read_bytes(file / "inside"), "keep me");
    EXPECT_TRUE(corrupt_copies(folder.path()).empty());
}

// Temporary files of a save that never finished are removed at load and do
// not count as content.
TEST(CrashLeftovers, AreRemovedOnLoad) {
    TempFolder folder;
    const fs::path file = folder.path() / "s.json";
    write_bytes(file, R"({"saved": true})");
    write_bytes(folder.path() / "s.json.tmp-Ab12Cd", R"({"saved": fal)");
    // Same suffix but another store's name, so the cleanup has to match on its own file name.
    write_bytes(folder.path() / "other.json.tmp-Ab12Cd", "not ours");

    auto store = shell::StoreFile::open(file, {});
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ((*store)->get("saved"), Json(true));
    EXPECT_FALSE(fs::exists(folder.path() / "s.json.tmp-Ab12Cd"));
    EXPECT_TRUE(fs::exists(folder.path() / "other.json.tmp-Ab12Cd"));
}

}  // namespace
