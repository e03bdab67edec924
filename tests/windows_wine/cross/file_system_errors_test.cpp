// Folder and file failures of the update road reach the user with Windows'
// own error number and wording, not the C library's translation of them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <shell/platform.hpp>
#include <shell/platform_files.hpp>
#include <string>
#include <vector>

#include "temporary_folder_test.hpp"
#include "updates/install/installer_file.hpp"
#include "updates/install/installer_in_folder.hpp"
#include "windows_process.hpp"

namespace {

// Creates or replaces a file with these bytes, as the update step writes
// its installer.
std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
    // The first step that fails ends the write and its error code is passed on unchanged, so the
    // tests can compare the raw number.
    auto file = shell::platform::OutputFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    // The result of closing is returned as well, so an error reported only then still counts as a
    // failed write.
    return file->close();
}

using namespace windows_testing;
using namespace quorvane::updates;

const std::vector<std::uint8_t> setup_program = {'M', 'Z', 0, 1, 2, 0xFF};

// The stream is a temporary, closed at the end of the statement, so no open handle of the test's
// own disturbs what follows.
void make_file(const std::filesystem::path& path) { std::ofstream(path) << "in the way"; }

// A downloaded setup program, as the download leaves it.
std::filesystem::path downloaded_setup_program(const std::filesystem::path& folder) {
    // The file must be closed before its path is returned, as callers go on to move it; the
    // temporary stream below sees to that.
    const auto file = folder / L"downloaded.exe";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(setup_program.data()),
               static_cast<std::streamsize>(setup_program.size()));
    return file;
}

// What the C library would have said for the same failure: the text these
// must not be.
bool is_c_library_text(const std::string& text) {
    // Only the beginning is compared, so a C library text with more words after it is caught too.
    for (const char* c_text :
         {"No such file or directory", "Not a directory", "File exists", "Permission denied"})
        if (text.starts_with(c_text)) return true;
    return false;
}

class FileSystemErrors : public TemporaryFolderTest {
protected:
    // The folder name holds a blank and Cyrillic letters, written as UTF-8 bytes, so each path in
    // these tests goes through the conversion to wide characters.
    FileSystemErrors() : TemporaryFolderTest("errors \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD") {}
};

// The system's text followed by " (os error N)", N being Windows' own number.
void expect_windows_error(const UpdateError& error, unsigned long number, const std::string& what) {
    EXPECT_EQ(error.kind, UpdateErrorKind::FileSystem) << what;
    const std::string suffix = " (os error " + std::to_string(number) + ")";
    // This check must stop the helper: with a text shorter than the suffix, the subtraction below
    // would wrap around. It leaves only this function, so the calling test goes on to its next
    // case.
    ASSERT_TRUE(error.text.ends_with(suffix)) << what << ": " << error.text;
    const std::string wording = error.text.substr(0, error.text.size() - suffix.size());
    EXPECT_FALSE(wording.empty()) << what;
    // Windows ends its system messages with a line break, which must be gone before the number is
    // appended.
    EXPECT_EQ(wording.find_first_of("\r\n"), std::string::npos) << what << ": " << error.text;
    EXPECT_FALSE(is_c_library_text(wording)) << what << ": " << error.text;
}

TEST_F(FileSystemErrors, OfTheUpdateFolderCarryWindowsNumbers) {
    struct Case {
        std::string what;
        // A function rather than a path, so that the row needing a file in the way creates it only
        // when its turn comes.
        std::function<std::filesystem::path(const std::filesystem::path&)> temp;
        unsigned long number;
    };
    // The first three rows expect the same number, 3: Windows reports a file used as a folder on
    // the way as a path not found, just like a missing folder. Only the malformed name differs,
    // with 123.
    const std::vector<Case> cases = {
        {"TEMP names a folder that does not exist", [](const auto& b) { return b / L"missing"; },
         ERROR_PATH_NOT_FOUND},
        {"TEMP names a folder below a missing one",
         [](const auto& b) { return b / L"missing" / L"Временные"; }, ERROR_PATH_NOT_FOUND},
        {"TEMP names a file",
         [](const auto& b) {
             make_file(b / L"file");
             return b / L"file";
         },
         ERROR_PATH_NOT_FOUND},
        {"TEMP names a path that no file system can hold", [](const auto& b) { return b / L"bad<name>"; },
         ERROR_INVALID_NAME},
    };
    // One download serves all rows, since none of them is expected to succeed in moving it.
    const auto package = downloaded_setup_program(base);
    for (const auto& test : cases) {
        // TEMP has to be changed before user_temp_dir() is called in the next statement, and it is
        // asked anew for each row.
        point_temp_at(test.temp(base));
        const auto written = move_installer_file(package, PackageKind::Executable,
                                                 shell::platform::user_temp_dir(), "Quorvane", "0.2.0");
        // Stops the whole test on an unexpected success, because error() may not be called on a
        // result that holds a value.
        ASSERT_FALSE(written) << test.what;
        expect_windows_error(written.error(), test.number, test.what);
    }
}

TEST_F(FileSystemErrors, SpeakTheSystemsWording) {
    point_temp_at(base / L"missing");
    const auto written = move_installer_file(downloaded_setup_program(base), PackageKind::Executable,
                                             shell::platform::user_temp_dir(), "Quorvane", "0.2.0");
    ASSERT_FALSE(written);
    // Windows' own wording for its error 3, as it gives it to any program.
    wchar_t buffer[512] = {};
    // Language 0 lets Windows choose the language as it does by default, so the expected text is
    // taken from the running system and not fixed in English. Inserts are ignored because no
    // arguments are passed for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        ERROR_PATH_NOT_FOUND, 0, buffer, 512, nullptr);
    ASSERT_GT(length, 0u);
    std::string system_text = narrow(std::wstring(buffer, length));
    // Removes the line break at the end of the system's message. The cast is needed because bytes
    // of non-ASCII UTF-8 text can be negative as char, which isspace does not allow.
    while (!system_text.empty() && std::isspace(static_cast<unsigned char>(system_text.back())))
        system_text.pop_back();
    // Compares the complete text, where the other tests check only its form: in English, "The
    // system cannot find the path specified. (os error 3)".
    EXPECT_EQ(written.error().text, system_text + " (os error 3)");
}

TEST_F(FileSystemErrors, OfFilesAndFoldersCarryWindowsNumbers) {
    const auto folder = base / L"Папка";
    std::filesystem::create_directories(folder / L"sub");
    make_file(folder / L"file");

    // The target is an existing folder, which Windows refuses to open as a file with "access
    // denied" and not with a code of its own for folders.
    const auto over_folder = write_whole_file(folder / L"sub", setup_program);
    ASSERT_FALSE(over_folder);
    EXPECT_EQ(over_folder.error().value(), ERROR_ACCESS_DENIED);

    // An installer that is still open elsewhere without sharing.
    HANDLE held = CreateFileW((folder / L"held.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto over_held = write_whole_file(folder / L"held.exe", setup_program);
    // Closed before the assertions, since a failing ASSERT returns at once and would leave the
    // file held, in the way of removing the folder.
    CloseHandle(held);
    ASSERT_FALSE(over_held);
    EXPECT_EQ(over_held.error().value(), ERROR_SHARING_VIOLATION);

    // The position of the file decides the number: as the last part of the path it gives "already
    // exists", while further up, as in the next call, it gives "path not found".
    const auto file_in_the_way = shell::platform::create_folders(folder / L"file");
    ASSERT_FALSE(file_in_the_way);
    EXPECT_EQ(file_in_the_way.error().value(), ERROR_ALREADY_EXISTS);

    const auto file_above = shell::platform::create_folders(folder / L"file" / L"a" / L"b");
    ASSERT_FALSE(file_above);
    EXPECT_EQ(file_above.error().value(), ERROR_PATH_NOT_FOUND);

    const auto not_listed = find_installer_in_folder(folder / L"missing");
    ASSERT_FALSE(not_listed);
    // This failure arrives as an UpdateError, so its kind and wording are checked along with the
    // number; the calls above return bare error codes.
    expect_windows_error(not_listed.error(), ERROR_PATH_NOT_FOUND, "listing a missing folder");
}

TEST_F(FileSystemErrors, LeaveTheWorkingPathsWorking) {
    const auto folder = base / L"Папка";
    // Existing parts of the tree are fine, missing ones are made, forward
    // slashes as archives write them included.
    ASSERT_TRUE(shell::platform::create_folders(folder / L"a"));
    // The one path element holds three levels, б, в and г. The next call asks for the first of
    // them again and must succeed although it exists.
    ASSERT_TRUE(shell::platform::create_folders(folder / L"a" / L"б/в/г"));
    ASSERT_TRUE(shell::platform::create_folders(folder / L"a" / L"б"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / L"a" / L"б" / L"в" / L"г"));

    // True means that this call made the folder, false that the name was taken already. A file of
    // that name counts as taken too and is not an error.
    EXPECT_EQ(shell::platform::create_new_folder(folder / L"new"), true);
    EXPECT_EQ(shell::platform::create_new_folder(folder / L"new"), false);
    make_file(folder / L"taken");
    EXPECT_EQ(shell::platform::create_new_folder(folder / L"taken"), false);

    // Larger than any single piece the system writes, replacing a longer file.
    std::vector<std::uint8_t> big(3 * 1024 * 1024 + 7);
    // The multiplication comes before the shift and the cast keeps the low 8 bits: i = 1 gives
    // 7919 >> 3 = 989, stored as 221.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    // The old file is 100 bytes longer than the new contents, so if it were not cut to length, its
    // tail of x would make the comparison below fail.
    std::ofstream(folder / L"Установщик.exe", std::ios::binary) << std::string(big.size() + 100, 'x');
    ASSERT_TRUE(write_whole_file(folder / L"Установщик.exe", big));
    std::ifstream in(folder / L"Установщик.exe", std::ios::binary);
    // istreambuf_iterator hands over each byte as it is; istream_iterator would skip those that
    // look like white space.
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              big);

    auto entries = shell::platform::folder_entries(folder);
    ASSERT_TRUE(entries);
    std::vector<std::wstring> names;
    for (const auto& entry : *entries) {
        // Entries come back as full paths inside the folder, not as bare names.
        EXPECT_EQ(entry.parent_path(), folder);
        names.push_back(entry.filename().wstring());
    }
    std::sort(names.begin(), names.end());
    // The folders nested in "a" are absent, as only direct entries are listed. Sorting goes by
    // code unit, which puts the Cyrillic name after the Latin ones.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"new", L"taken", L"Установщик.exe"}));
    // An empty folder is a success with an empty list, unlike the missing folder in the test
    // above.
    EXPECT_EQ(shell::platform::folder_entries(folder / L"new"), std::vector<std::filesystem::path>{});
}

}  // namespace
