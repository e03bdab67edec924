/*
 * Builds ZIP packages in memory, prepares them through a file on disk and checks the installer
 * that comes out, the files and permissions left behind, or the exact error text. The fixture
 * supplies one temporary root below which update folders appear; tests that count entries for
 * several cases make a fresh root per case, so earlier folders cannot spoil the count. An archive
 * refused before unpacking shows up as a root that stays empty. The tests without the fixture call
 * the archive reader, the entry-name check and the folder maker directly.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "prepare_downloaded.hpp"
#include "test_files.hpp"
#include "updates/install/launch_update_installer.hpp"
#include "updates/install/update_folder.hpp"
#include "updates/install/zip_extraction.hpp"
#include "zip_builder.hpp"

namespace quorvane::updates {
namespace {

using testing::TempDir;
using testing::ZipEntry;

// Returns an owning copy. Passed on as a span, the temporary lives until the end of the calling
// expression, which is long enough for the bytes to be written to the download file.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// What libzip itself says when asked to open a file of these bytes as an
// archive.
std::string zip_readers_complaint(const std::vector<std::uint8_t>& bytes) {
    const TempDir folder;
    testing::write_file(folder / "package", std::string(bytes.begin(), bytes.end()));
    int code = 0;
    zip_t* archive = zip_open((folder / "package").c_str(), ZIP_RDONLY, &code);
    // An archive that opens gives an empty text. A caller comparing messages must therefore also
    // check that its own message is not empty, or two empty texts would count as a match.
    if (archive) {
        zip_discard(archive);
        return "";
    }
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied into a string before zip_error_fini
    // releases it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// GoogleTest builds a new fixture object for each test, so each starts with an empty root of its
// own.
class PrepareInstaller : public ::testing::Test {
protected:
    // The one folder the package went to, checked for its name.
    std::filesystem::path only_update_folder() const {
        const auto names = testing::folder_entries(temp.path());
        EXPECT_EQ(names.size(), 1u);
        // EXPECT_EQ records a failure but does not stop the function, and ASSERT_EQ cannot be used
        // in one that returns a value. Without this return, names[0] would be read from an empty
        // list.
        if (names.size() != 1) return {};
        EXPECT_TRUE(std::regex_match(names[0], std::regex("Quorvane-0\\.2\\.0-updater-[A-Za-z0-9]{6}")))
            << names[0];
        return temp / names[0];
    }

    // Each successful call adds a folder to the same root, so only_update_folder holds after
    // exactly one of them in a test.
    std::expected<FoundInstaller, UpdateError> prepare(std::span<const std::uint8_t> package) const {
        return testing::prepare_downloaded(package, temp.path());
    }

    TempDir temp;
};

// Which installer a package's first bytes make: package_kind_test.cpp.

TEST_F(PrepareInstaller, UnpacksAnArchiveAndTakesItsTopLevelSetupProgram) {
    // The mode 0100755 is the Unix type bits of a regular file plus the permissions 0755. No entry
    // names docs/notes, so unpacking has to make that parent folder itself before it can write
    // a.txt.
    const auto package = testing::make_zip(
        {ZipEntry::file("readme.txt", "read me"), ZipEntry::file("setup.exe", "MZ setup", 0100755),
         ZipEntry::folder("docs/"), ZipEntry::file("docs/notes/a.txt", "nested")});
    const auto installer = prepare(package);
    ASSERT_TRUE(installer.has_value()) << installer.error().text;
    const auto folder = only_update_folder();
    EXPECT_EQ(installer->kind, InstallerKind::Nsis);
    EXPECT_EQ(installer->path, folder / "setup.exe");
    EXPECT_EQ(testing::folder_entries(folder), (std::vector<std::string>{"docs", "readme.txt", "setup.exe"}));
    EXPECT_EQ(testing::read_file(folder / "setup.exe"), "MZ setup");
    EXPECT_EQ(testing::read_file(folder / "readme.txt"), "read me");
    EXPECT_EQ(testing::read_file(folder / "docs/notes/a.txt"), "nested");
    EXPECT_EQ(std::filesystem::status(folder / "setup.exe").permissions() & std::filesystem::perms::all,
              static_cast<std::filesystem::perms>(0755));
}

TEST_F(PrepareInstaller, KeepsUnpackedFilesAndTheFolderFromOtherUsers) {
    using std::filesystem::perms;
    // Write permission for group and others is expected to go while the rest stays: 0777 becomes
    // 0755, and 0666 and 0664 both become 0644. The last entry is given no mode here and must end
    // up as 0644 too.
    const auto package = testing::make_zip(
        {ZipEntry::file("setup.exe", "MZ", 0100777), ZipEntry::file("shared.txt", "x", 0100666),
         ZipEntry::file("group.txt", "x", 0100664), ZipEntry::file("plain.txt", "x")});
    const auto installer = prepare(package);
    ASSERT_TRUE(installer.has_value()) << installer.error().text;
    const auto folder = only_update_folder();
    const auto mode = [](const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & perms::all;
    };
    // With the folder itself at 0700, other users cannot reach the files in it, although the
    // files' own modes would let them read.
    EXPECT_EQ(mode(folder), perms::owner_all);
    EXPECT_EQ(mode(folder / "setup.exe"), static_cast<perms>(0755));
    EXPECT_EQ(mode(folder / "shared.txt"), static_cast<perms>(0644));
    EXPECT_EQ(mode(folder / "group.txt"), static_cast<perms>(0644));
    EXPECT_EQ(mode(folder / "plain.txt"), static_cast<perms>(0644));
}

TEST_F(PrepareInstaller, OnlyARegularFileCanBeTheInstaller) {
    struct Case {
        std::vector<ZipEntry> entries;
        std::optional<std::string> installer;  // none: no installer found
    };
    // In the first case the sole match for the extension is a folder, so nothing is found. In the
    // second, a.exe and b.msi come before setup.exe both in the archive and by name, so a search
    // that looked at names alone would pick a folder.
    const std::vector<Case> cases{
        {{ZipEntry::folder("setup.exe/"), ZipEntry::file("setup.exe/readme.txt", "x")}, std::nullopt},
        {{ZipEntry::folder("a.exe/"), ZipEntry::folder("b.msi/"), ZipEntry::file("setup.exe", "MZ")},
         "setup.exe"},
    };
    for (const Case& c : cases) {
        TempDir root;
        const auto result = testing::prepare_downloaded(testing::make_zip(c.entries), root.path());
        if (!c.installer) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().text, "binary for the current target not found in the archive");
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().text;
            EXPECT_EQ(result->path.filename(), *c.installer);
        }
    }
}

TEST(CheckedZipArchive, RefusesAnArchiveThatUnpacksPastTheLimit) {
    const std::string half_mebibyte(512 * 1024, '\0');
    struct Case {
        std::vector<ZipEntry> entries;
        bool accepted;
    };
    // The limit applies to the sum over the entries and is inclusive: 524288 + 524288 = 1048576
    // bytes is accepted, and the one-byte entry c brings it to 1048577 and a refusal. The last
    // case passes the limit with a single entry.
    const std::vector<Case> cases{
        {{ZipEntry::file("setup.exe", half_mebibyte), ZipEntry::file("b", half_mebibyte)}, true},
        {{ZipEntry::file("setup.exe", half_mebibyte), ZipEntry::file("b", half_mebibyte),
          ZipEntry::file("c", "x")},
         false},
        {{ZipEntry::file("big", half_mebibyte + half_mebibyte + "x")}, false},
    };
    for (const Case& c : cases) {
        TempDir root;
        TempDir downloads;
        const auto bytes = testing::make_zip(c.entries);
        // Read in place: the file stays as it is while the archive is open.
        testing::write_file(downloads / "package", std::string(bytes.begin(), bytes.end()));
        // The refusal already comes from opening, before there is anything to unpack. The
        // downloads folder is declared before the archive and so is destroyed after it, which
        // keeps the file in place for as long as the archive reads from it.
        const auto archive = CheckedZipArchive::open_file(downloads / "package", 1024 * 1024);
        EXPECT_EQ(archive.has_value(), c.accepted);
        if (!archive) {
            EXPECT_EQ(archive.error().kind, UpdateErrorKind::Archive);
            EXPECT_EQ(archive.error().text, "archive unpacks to more than 1048576 bytes");
        } else {
            EXPECT_TRUE(archive->unpack_into(root.path()).has_value());
        }
    }
}

// A package is unpacked with a limit of one gibibyte: an archive whose
// directory declares one byte more is refused before anything is written.
TEST_F(PrepareInstaller, RefusesAPackageDeclaringMoreThanAGibibyte) {
    const std::string too_large = "archive unpacks to more than 1073741824 bytes";
    for (const std::uint32_t declared : {(1u << 30) + 1, 1u << 30}) {
        auto bytes = testing::make_zip({ZipEntry::file("setup.exe", "MZ")});
        // The central directory's record of the entry: its uncompressed
        // size, little-endian, is 24 bytes past the signature.
        const std::array<std::uint8_t, 4> record{'P', 'K', 1, 2};
        // The entry's local header starts with PK 3 4, so the search passes over it and stops at
        // the central directory record.
        const auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
        ASSERT_NE(at, bytes.end());
        // The four bytes written below are at offsets 24 to 27 from the signature, so the record
        // must reach at least 28 bytes before the end of the package.
        ASSERT_LT(at - bytes.begin() + 28, bytes.end() - bytes.begin());
        // Lowest byte first: 1073741825 is 0x40000001 and is written as 01 00 00 40.
        for (int i = 0; i < 4; ++i) at[24 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
        const auto installer = prepare(bytes);
        if (declared > 1u << 30) {
            ASSERT_FALSE(installer.has_value());
            EXPECT_EQ(installer.error().text, too_large);
        } else if (!installer) {
            // The entry holds 2 bytes, not what it declares, so it may still
            // fail; but not for its size.
            EXPECT_NE(installer.error().text, too_large) << "a gibibyte itself is within the limit";
        }
    }
}

TEST_F(PrepareInstaller, TakesAWindowsInstallerPackageFromAnArchive) {
    // The content does not begin with the signature of a Windows Installer package, so for a file
    // from an archive the kind follows from the name's extension, not from its first bytes.
    const auto installer = prepare(testing::make_zip({ZipEntry::file("product.msi", "msi")}));
    ASSERT_TRUE(installer.has_value()) << installer.error().text;
    EXPECT_EQ(installer->kind, InstallerKind::WindowsInstaller);
    EXPECT_EQ(installer->path.filename(), "product.msi");
}

TEST_F(PrepareInstaller, FindsNoInstallerInSubfoldersOrWithAnUpperCaseExtension) {
    // The extension must match exactly and in lower case: setup.Msi differs in case, setup.exe.txt
    // ends in .txt, and a name that is only .exe has a leading dot, which std::filesystem does not
    // treat as the start of an extension.
    const std::vector<std::vector<ZipEntry>> archives = {
        {ZipEntry::file("sub/setup.exe", "MZ")},
        {ZipEntry::file("SETUP.EXE", "MZ")},
        {ZipEntry::file("setup.Msi", "x"), ZipEntry::file("setup.exe.txt", "x"), ZipEntry::file(".exe", "x")},
    };
    for (const auto& entries : archives) {
        TempDir root;
        const auto result = testing::prepare_downloaded(testing::make_zip(entries), root.path());
        ASSERT_FALSE(result.has_value()) << entries.front().name;
        EXPECT_EQ(result.error().kind, UpdateErrorKind::ArchiveWithoutInstaller);
        EXPECT_EQ(result.error().text, "binary for the current target not found in the archive");
        // Unpacked all the same.
        const auto folders = testing::folder_entries(root.path());
        // Unlike an archive refused for its entries, this one leaves its update folder behind,
        // because the lack of an installer does not undo the unpacking.
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(root / folders[0] / entries.front().name));
    }
}

TEST_F(PrepareInstaller, RefusesArchivesThatReachOutsideTheFolderAndWritesNothing) {
    TempDir elsewhere;
    const std::string absolute = (elsewhere / "evil.exe").string();
    struct Case {
        std::vector<ZipEntry> entries;
        std::string message;
    };
    // One bad entry refuses the whole archive, even when a usable setup.exe comes first. In
    // sub/../../evil.exe the first .. only cancels sub and the second leaves the folder. The name
    // link/evil.exe looks harmless by itself but would be written through the link into elsewhere,
    // so the link is what gets refused.
    const std::vector<Case> cases = {
        {{ZipEntry::file("../evil.exe", "MZ")}, "archive entry `../evil.exe` leads out of the update folder"},
        {{ZipEntry::file("setup.exe", "MZ"), ZipEntry::file("sub/../../evil.exe", "MZ")},
         "archive entry `sub/../../evil.exe` leads out of the update folder"},
        {{ZipEntry::file(absolute, "MZ")}, "archive entry `" + absolute + "` is an absolute path"},
        {{ZipEntry::file("C:/evil.exe", "MZ")}, "archive entry `C:/evil.exe` names a drive or stream"},
        {{ZipEntry::file("..\\evil.exe", "MZ")}, "archive entry `..\\evil.exe` contains a backslash"},
        {{ZipEntry::symlink("link", elsewhere.path().string()), ZipEntry::file("link/evil.exe", "MZ")},
         "archive entry `link` is a symbolic link, which is not unpacked"},
        {{ZipEntry::file("setup.exe", "MZ"), ZipEntry::symlink("setup2.exe", "/bin/sh")},
         "archive entry `setup2.exe` is a symbolic link, which is not unpacked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir root;
        const auto result = testing::prepare_downloaded(testing::make_zip(c.entries), root.path());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, UpdateErrorKind::Archive);
        EXPECT_EQ(result.error().text, c.message);
        EXPECT_TRUE(testing::folder_entries(root.path()).empty());
        EXPECT_TRUE(testing::folder_entries(elsewhere.path()).empty());
        // From an update folder below root, ../evil.exe would land in root, which the check above
        // covers; unpacked straight into root, it would land here, one level higher.
        EXPECT_FALSE(std::filesystem::exists(root.path().parent_path() / "evil.exe"));
    }
}

TEST_F(PrepareInstaller, ReportsAnUnreadableArchiveWithTheReadersMessage) {
    auto damaged = testing::make_zip({ZipEntry::file("setup.exe", std::string(1000, 'x'))});
    // The cut is at the end, so the first four bytes still mark the package as a ZIP archive and
    // the error comes from the reader, not from the check of the package's format.
    damaged.resize(damaged.size() - 30);  // part of the central directory's end is gone
    const auto result = prepare(damaged);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Archive);
    // The promise is the reader's own words, whichever libzip release says them.
    EXPECT_EQ(result.error().text, zip_readers_complaint(damaged));
    EXPECT_FALSE(result.error().text.empty());
    EXPECT_TRUE(testing::folder_entries(temp.path()).empty());
}

TEST_F(PrepareInstaller, ReportsAFolderThatCannotBeMadeWithTheSystemsText) {
    testing::write_file(temp / "not-a-folder", "");
    // The bytes MZ are accepted as a setup program, so the failure comes from making the folder:
    // its parent is a regular file.
    const auto result = testing::prepare_downloaded(bytes_of("MZ"), temp / "not-a-folder");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::FileSystem);
    EXPECT_EQ(result.error().text, "Not a directory (os error 20)");

    // A missing root is reported, not created.
    const auto missing = testing::prepare_downloaded(bytes_of("MZ"), temp / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
}

TEST_F(PrepareInstaller, ReportsDamagedEntryDataWithTheReadersMessage) {
    // Stored, not compressed, so the damage reaches the checksum.
    const std::string content(4000, 'z');
    auto archive = testing::make_zip({ZipEntry::file("setup.exe", content)});
    const std::string text(archive.begin(), archive.end());
    const auto at = text.find("zzzz");
    ASSERT_NE(at, std::string::npos) << "the entry was compressed";
    // Changing one byte in place keeps all sizes and headers valid. The archive therefore still
    // opens, and the mismatch appears only when the entry's data is read.
    archive[at + 10] = 'y';
    const auto result = prepare(archive);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Archive);
    EXPECT_EQ(result.error().text, "CRC error");
}

TEST(ArchiveEntryDestination, KeepsNamesInsideTheFolder) {
    // Empty and single-dot parts are dropped, so a//b/./c.txt becomes a/b/c.txt. Dots that are
    // merely part of a longer name, as in ..name or x.., are kept.
    const std::vector<std::pair<std::string, std::string>> kept = {
        {"setup.exe", "setup.exe"},    {"./setup.exe", "setup.exe"},
        {"a//b/./c.txt", "a/b/c.txt"}, {"dir/", "dir"},
        {"..name/x..", "..name/x.."},  {"\xC3\xA9.txt", "\xC3\xA9.txt"},
    };
    for (const auto& [name, destination] : kept) {
        const auto result = archive_entry_destination(name);
        ASSERT_TRUE(result.has_value()) << name << ": " << result.error();
        EXPECT_EQ(result->generic_string(), destination);
    }
    // The name a/.. stays inside but leaves no file name, and a colon anywhere could name a drive
    // or a stream. Parts made only of dots and spaces are refused because Windows drops trailing
    // dots and spaces, so that ".. " could come to mean the parent folder.
    for (const std::string name :
         {"", "/etc/passwd", "..", "a/../../b", "a/..", "C:evil.exe", "c:\\evil.exe", "\\\\server\\share\\x",
          "setup.exe:stream", "a\\..\\..\\b", ".. /evil.exe", "a/.../evil.exe", ". ./x", " /x"}) {
        EXPECT_FALSE(archive_entry_destination(name).has_value()) << name;
    }
}

TEST(CreateUpdateFolder, MakesANewFolderEachTime) {
    TempDir root;
    const auto first = create_update_folder(root.path(), "Quorvane", "0.2.0");
    const auto second = create_update_folder(root.path(), "Quorvane", "0.2.0");
    // Both results must hold a path before they are dereferenced below.
    ASSERT_TRUE(first && second);
    // Name and version are the same in both calls, so only the random end of the folder name can
    // tell the two apart.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(std::filesystem::is_directory(*first));
    EXPECT_TRUE(std::filesystem::is_directory(*second));
    EXPECT_EQ(first->parent_path(), root.path());
}

}  // namespace
}  // namespace quorvane::updates
