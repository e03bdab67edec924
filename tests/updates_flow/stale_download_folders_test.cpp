// Clean-up of the download folders after a check: other versions' folders
// and any untouched for too long go; the offered version's stays; nothing
// outside the downloads root is ever touched, and nothing in a root that is
// not the user's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <quorvane/testing/scoped_environment.hpp>
#include <string>
#include <vector>

#include "test_files.hpp"
#include "updates/download/download_folder.hpp"
#include "updates/flow/download_and_install_update.hpp"

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StaleDownloadFolders : public ::testing::Test {
protected:
    fs::path version_folder(const std::string& version, std::chrono::hours age = 0h) {
        const auto folder = open_download_folder(places(), "Quorvane", version);
        EXPECT_TRUE(folder.has_value());
        std::ofstream(*folder / "package.part") << "held bytes";
        fs::last_write_time(*folder, fs::file_time_type::clock::now() - age);
        return *folder;
    }

    DownloadPlaces places() const { return {temp.path(), temp / "cache"}; }
    fs::path root() const { return downloads_root(temp.path(), "Quorvane"); }

    testing::TempDir temp;
    // Where the client's own clean-up looks.
    quorvane::testing::ScopedEnvironment environment = [this] {
        quorvane::testing::ScopedEnvironment environment;
        environment.set("TMPDIR", temp.path().string());
        environment.set("XDG_CACHE_HOME", (temp / "cache").string());
        return environment;
    }();
};

TEST_F(StaleDownloadFolders, KeepsOnlyTheOfferedVersionWhileItIsYoungerThanTheLimit) {
    struct Case {
        std::string name;
        std::optional<std::string> keep;
        std::chrono::hours kept_age;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"the offered version, touched today", "0.2.0", 0h, {"0.2.0"}},
        {"the offered version, 13 days old", "0.2.0", 24h * 13, {"0.2.0"}},
        {"the offered version, 15 days old", "0.2.0", 24h * 15, {}},
        {"no offer", std::nullopt, 0h, {}},
        {"an offer of a version never downloaded", "0.4.0", 0h, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        version_folder("0.1.0");
        version_folder("0.1.5", 24h * 30);
        version_folder("0.2.0", c.kept_age);
        version_folder("0.3.0-beta");

        remove_stale_update_downloads("Quorvane", c.keep);

        if (c.left.empty()) {
            EXPECT_FALSE(fs::exists(root())) << "an empty root goes too";
        } else {
            EXPECT_EQ(testing::folder_entries(root()), c.left);
            EXPECT_EQ(testing::read_file(root() / "0.2.0" / "package.part"), "held bytes");
        }
        fs::remove_all(root());
    }
}

// Whatever sits in the root, only the root's own entries are removed: a
// link to a folder elsewhere loses the link, never what it points at.
TEST_F(StaleDownloadFolders, ALinkInTheRootIsRemovedWithoutFollowingIt) {
    version_folder("0.2.0");
    const fs::path elsewhere = temp / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "precious") << "keep me";
    fs::create_directory_symlink(elsewhere, root() / "0.1.0");

    remove_stale_download_folders(places(), "Quorvane", "0.2.0", download_folder_max_age);

    EXPECT_EQ(testing::folder_entries(root()), std::vector<std::string>{"0.2.0"});
    EXPECT_EQ(testing::read_file(elsewhere / "precious"), "keep me");
}

// A root that is a link, or open to others, may hold someone else's files:
// nothing is removed in it, and the download goes to the user's own cache
// folder instead.
TEST_F(StaleDownloadFolders, ARootThatIsNotTheUsersOwnIsNeverEntered) {
    struct Case {
        std::string name;
        bool link;
        fs::perms mode;
    };
    const fs::path elsewhere = temp / "elsewhere";
    for (const Case& c : {Case{"a link to a folder elsewhere", true, fs::perms::owner_all},
                          Case{"a folder open to all", false, fs::perms::all},
                          Case{"a folder others of the group may change", false,
                               fs::perms::owner_all | fs::perms::group_all}}) {
        SCOPED_TRACE(c.name);
        const fs::path held = c.link ? elsewhere : root();
        fs::create_directories(held / "0.1.0");
        std::ofstream(held / "0.1.0" / "precious") << "keep me";
        std::ofstream(held / "precious") << "keep me too";
        fs::permissions(held, c.mode);
        if (c.link) fs::create_directory_symlink(elsewhere, root());

        remove_stale_download_folders(places(), "Quorvane", "0.2.0", download_folder_max_age);

        EXPECT_EQ(testing::read_file(held / "0.1.0" / "precious"), "keep me");
        EXPECT_EQ(testing::read_file(held / "precious"), "keep me too");
        const auto folder = open_download_folder(places(), "Quorvane", "0.2.0");
        ASSERT_TRUE(folder.has_value()) << folder.error().text;
        EXPECT_EQ(*folder, own_downloads_root(temp / "cache", "Quorvane") / "0.2.0");
        EXPECT_EQ(testing::folder_entries(held), (std::vector<std::string>{"0.1.0", "precious"}))
            << "nor is a download put there";
        fs::remove_all(root());
        fs::remove_all(elsewhere);
        fs::remove_all(temp / "cache");
    }
}

// When neither place is the user's own, the error names each folder and
// what is wrong with it.
TEST_F(StaleDownloadFolders, WithNoPlaceOfTheUsersOwnTheErrorNamesTheFolders) {
    fs::create_directories(temp / "elsewhere");
    fs::create_directory_symlink(temp / "elsewhere", root());
    fs::create_directories(temp / "cache");
    fs::create_directories(own_downloads_root(temp / "cache", "Quorvane"));
    fs::permissions(own_downloads_root(temp / "cache", "Quorvane"), fs::perms::all);

    const auto folder = open_download_folder(places(), "Quorvane", "0.2.0");

    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind, UpdateErrorKind::FileSystem);
    EXPECT_EQ(folder.error().text, "The download folder \"" + root().string() +
                                       "\" (it is a link) cannot be used, nor can \"" +
                                       own_downloads_root(temp / "cache", "Quorvane").string() +
                                       "\" (other users may change what is in it)");
    EXPECT_EQ(testing::folder_entries(temp / "elsewhere"), std::vector<std::string>{});
}

TEST_F(StaleDownloadFolders, NothingToCleanIsNoError) {
    remove_stale_download_folders(places(), "Quorvane", "0.2.0", download_folder_max_age);
    remove_stale_download_folders({}, "Quorvane", std::nullopt, download_folder_max_age);
    EXPECT_TRUE(testing::folder_entries(temp.path()).empty());
}

}  // namespace
}  // namespace quorvane::updates
