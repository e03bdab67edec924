#pragma once

#include "windows_process.hpp"

#include <shell/platform.hpp>

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace windows_testing {

// A test that may point TEMP and TMP elsewhere: both come back as they were,
// and its own fresh folder goes with it.
class TemporaryFolderTest : public ::testing::Test {
protected:
    explicit TemporaryFolderTest(std::string folder_name) : folder_name_(std::move(folder_name)) {}

    void SetUp() override {
        saved_temp = shell::platform::environment("TEMP");
        saved_tmp = shell::platform::environment("TMP");
        base = fresh_folder(folder_name_);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TEMP", saved_temp ? widen(*saved_temp).c_str() : nullptr);
        SetEnvironmentVariableW(L"TMP", saved_tmp ? widen(*saved_tmp).c_str() : nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    void point_temp_at(const std::filesystem::path& folder) {
        SetEnvironmentVariableW(L"TMP", folder.wstring().c_str());
        SetEnvironmentVariableW(L"TEMP", folder.wstring().c_str());
    }

    std::optional<std::string> saved_temp, saved_tmp;
    std::filesystem::path base;

private:
    std::string folder_name_;
};

}  // namespace windows_testing
