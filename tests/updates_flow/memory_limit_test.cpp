// The update flow's memory stays flat whatever the package's size: run in a
// child process whose address space is capped well below the size of the
// package it downloads (see memory_limit_probe.cpp).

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

TEST(UpdateFlowUnderAMemoryLimit, APackageLargerThanTheMemoryCapStopsOnlyAtTheCeiling) {
    int status = -1;
    const std::string output = run_probe(status);
    ASSERT_EQ(status, 0) << output;
    // The ceiling is 128 MiB past the cap: held in memory, the package
    // would have run out of it first.
    EXPECT_NE(output.find("package ceiling 335544320, headroom 201326592\n"), std::string::npos) << output;
    EXPECT_NE(output.find("record: downloading Quorvane update 0.2.0\n"), std::string::npos) << output;
    const std::string too_large = "Update package exceeds the size limit of 335544320 bytes";
    EXPECT_NE(output.find("record: failed to install update: " + too_large + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("dialog: Ошибка обновления: Не удалось скачать или установить обновление:|" + too_large +
                          "\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("out of memory"), std::string::npos) << output;
    EXPECT_NE(output.find("in progress: no\n"), std::string::npos) << output;
}

}  // namespace
