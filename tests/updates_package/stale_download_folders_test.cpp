// Clean-up of the download folders when a check starts: other versions'
// folders and any untouched for too long go; the offered version's stays;
// nothing outside the downloads root is ever touched.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "test_files.hpp"
#include "updates/download/download_folder.hpp"

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StaleDownloadFolders : public ::testing::Test {
protected:
    fs::path version_folder(const std::string& version, std::chrono::hours age = 0h) {
        const auto folder = open_download_folder(temp.path(), "Quorvane", version);
        EXPECT_TRUE(folder.has_value());
        std::ofstream(*folder / "package.part") << "held bytes";
        fs::last_write_time(*folder, fs::file_time_type::clock::now() - age);
        return *folder;
    }

    fs::path root() const { return downloads_root(temp.path(), "Quorvane"); }

    testing::TempDir temp;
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

        remove_stale_download_folders(temp.path(), "Quorvane", c.keep, download_folder_max_age);

        if (c.left.empty()) {
            EXPECT_FALSE(fs::exists(root())) << "an empty root goes too";
        } else {
            EXPECT_EQ(testing::folder_entries(root()), c.left);
            EXPECT_EQ(testing::read_file(root() / "0.2.0" / "package.part"), "held bytes");
        }
        fs::remove_all(root());
    }
    EXPECT_EQ(download_folder_max_age, 24h * 14);
}

// Whatever sits in the root, only the root's own entries are removed: a
// link to a folder elsewhere loses the link, never what it points at.
TEST_F(StaleDownloadFolders, ALinkInTheRootIsRemovedWithoutFollowingIt) {
    version_folder("0.2.0");
    const fs::path elsewhere = temp / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "precious") << "keep me";
    fs::create_directory_symlink(elsewhere, root() / "0.1.0");

    remove_stale_download_folders(temp.path(), "Quorvane", "0.2.0", download_folder_max_age);

    EXPECT_EQ(testing::folder_entries(root()), std::vector<std::string>{"0.2.0"});
    EXPECT_EQ(testing::read_file(elsewhere / "precious"), "keep me");
}

// A root that is a link is someone else's: nothing is removed through it.
TEST_F(StaleDownloadFolders, ARootThatIsALinkIsLeftAlone) {
    const fs::path elsewhere = temp / "elsewhere";
    fs::create_directories(elsewhere / "0.1.0");
    std::ofstream(elsewhere / "0.1.0" / "precious") << "keep me";
    fs::create_directory_symlink(elsewhere, root());

    remove_stale_download_folders(temp.path(), "Quorvane", "0.2.0", download_folder_max_age);

    EXPECT_EQ(testing::read_file(elsewhere / "0.1.0" / "precious"), "keep me");
    EXPECT_FALSE(open_download_folder(temp.path(), "Quorvane", "0.2.0").has_value())
        << "nor is a download put there";
}

TEST_F(StaleDownloadFolders, NothingToCleanIsNoError) {
    remove_stale_download_folders(temp.path(), "Quorvane", "0.2.0", download_folder_max_age);
    remove_stale_download_folders({}, "Quorvane", std::nullopt, download_folder_max_age);
    EXPECT_TRUE(testing::folder_entries(temp.path()).empty());
}

}  // namespace
}  // namespace quorvane::updates
