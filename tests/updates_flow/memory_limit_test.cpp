// The update flow when memory runs out mid-download, run in a child process
// whose address space is capped (see memory_limit_probe.cpp).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string run_probe(int& status) {
    // Few malloc arenas keep the address space the probe starts from small
    // and predictable.
    const std::string command = std::string("MALLOC_ARENA_MAX=2 '") + QUORVANE_MEMORY_LIMIT_PROBE + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    status = ::pclose(pipe);
    return output;
}

TEST(UpdateFlowUnderAMemoryLimit, RunningOutOfMemoryEndsInTheRecordAndTheDialog) {
    int status = -1;
    const std::string output = run_probe(status);
    ASSERT_EQ(status, 0) << output;
    // Memory ran out before the package ceiling could stop the download.
    EXPECT_NE(output.find("package ceiling 1073741824, headroom 402653184\n"), std::string::npos) << output;
    EXPECT_NE(output.find("record: downloading Quorvane update 0.2.0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("record: failed to install update: out of memory\n"), std::string::npos) << output;
    EXPECT_NE(output.find(
                  "dialog: Ошибка обновления: Не удалось скачать или установить обновление:|out of memory\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("in progress: no\n"), std::string::npos) << output;
}

}  // namespace
