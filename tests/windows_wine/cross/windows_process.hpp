#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace windows_testing {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

// The folder this test program sits in; its helper programs are beside it.
std::filesystem::path own_folder();

// A new empty folder below the user's temporary folder.
std::filesystem::path fresh_folder(const std::string& name);

// Starts a command line and waits for the program to end; its exit status,
// or nothing when it could not be started or did not end in time.
std::optional<unsigned long> run(const std::wstring& command_line, std::chrono::milliseconds limit);

// The whole file once it exists, or nothing when it does not appear in time.
std::optional<std::string> wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit);

// A command line as Windows programs split it (CommandLineToArgvW), as UTF-8.
std::vector<std::string> split_by_system(const std::string& command_line);

}  // namespace windows_testing
