// The update service finds the installation through the program's own file:
// found wherever the program sits, in a Cyrillic folder and near the
// classic 260-character limit (the system starts no program beyond it).
#include "windows_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace windows_testing;

TEST(ExecutablePath, IsTheProgramsOwnFileWhereverItSits) {
    const auto base = fresh_folder("executable");
    const auto deep = base / L"Программы" / std::wstring(100, L'д') / std::wstring(60, L'z');
    for (const auto& folder : {base / L"Программы", deep}) {
        std::filesystem::create_directories(folder);
        const auto program = folder / L"Quorvane Программа.exe";
        std::filesystem::copy_file(own_folder() / L"print_executable_path.exe", program);
        const auto output = base / L"path.txt";
        std::filesystem::remove(output);
        ASSERT_EQ(run(L"\"" + program.wstring() + L"\" \"" + output.wstring() + L"\"", 20s), 0ul)
            << program.wstring().size();
        const auto written = wait_for_file(output, 1s);
        ASSERT_TRUE(written);
        EXPECT_EQ(widen(*written), program.wstring());
    }
    EXPECT_GT(deep.wstring().size(), 200u);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

}  // namespace
