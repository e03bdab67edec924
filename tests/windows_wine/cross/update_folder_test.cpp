// The update folder and installer file land in the user's temporary folder
// as Windows reports it, and file-system failures carry Windows' own text
// and error number.
#include "updates/install/update_folder.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <shell/platform.hpp>
#include <vector>

#include "temporary_folder_test.hpp"
#include "updates/install/installer_file.hpp"
#include "windows_process.hpp"

namespace {

using namespace windows_testing;
using namespace quorvane::updates;

// The base folder's name is non-ASCII too, so the whole temporary path goes through the
// wide-character conversions.
class TemporaryFolder : public TemporaryFolderTest {
protected:
    TemporaryFolder() : TemporaryFolderTest("temp \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD") {}
};

TEST_F(TemporaryFolder, IsTheOneTheSystemReports) {
    const auto folder = base / L"Пользователь";
    std::filesystem::create_directories(folder);
    // Changes the variables of this process only; the base class puts them back in TearDown, so
    // later tests see the original folder.
    point_temp_at(folder);
    const auto reported = shell::platform::user_temp_dir();
    // The system's form ends with a separator.
    EXPECT_EQ(reported.wstring(), folder.wstring() + L"\\");
}

TEST_F(TemporaryFolder, HoldsTheUpdateFolderAndTheInstallerFile) {
    const auto folder = base / L"Пользователь";
    std::filesystem::create_directories(folder);
    point_temp_at(folder);
    // The zero and 0xFF bytes would expose a move that treated the package as text or stopped at a
    // NUL.
    const std::vector<std::uint8_t> package = {'M', 'Z', 0, 1, 2, 0xFF};
    // The file a download leaves, moved into the update folder.
    const auto downloaded = [&] {
        // Written anew on each call, because the move takes the file away and the second half of
        // the test needs another. The stream is closed before the path is returned, so no open
        // handle stands in the way of the move.
        const auto file = base / L"downloaded";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()),
                   static_cast<std::streamsize>(package.size()));
        return file;
    };
    const auto written = move_installer_file(downloaded(), PackageKind::Executable,
                                             shell::platform::user_temp_dir(), "Quorvane", "0.2.0");
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(written->kind, InstallerKind::Nsis);
    EXPECT_EQ(written->path.filename(), L"Quorvane-0.2.0-installer.exe");
    // Two steps up from the installer file, past the update folder, is the temporary folder
    // itself. parent_path drops the trailing separator that the system's form carries, so the
    // plain folder compares equal.
    EXPECT_EQ(written->path.parent_path().parent_path().wstring(), folder.wstring());
    EXPECT_TRUE(std::regex_match(written->path.parent_path().filename().string(),
                                 std::regex("Quorvane-0\\.2\\.0-updater-[A-Za-z0-9]{6}")));
    std::ifstream in(written->path, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              package);
    // Moved on the same volume, not copied.
    EXPECT_FALSE(std::filesystem::exists(base / L"downloaded"));

    // Same name and version again, but a compound file: the extension becomes .msi, and the file
    // must get an update folder of its own instead of sharing the first one.
    const auto msi =
        move_installer_file(downloaded(), PackageKind::CompoundFile, folder, "Quorvane", "0.2.0");
    ASSERT_TRUE(msi) << msi.error().text;
    EXPECT_EQ(msi->path.filename(), L"Quorvane-0.2.0-installer.msi");
    EXPECT_NE(msi->path.parent_path(), written->path.parent_path());
}

}  // namespace
