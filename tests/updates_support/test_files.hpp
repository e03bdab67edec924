#pragma once

// Small helpers for the update steps' tests: base64 encoding, random bytes and
// running commands.

#include <cstdint>
#include <filesystem>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::updates::testing {

// Temporary folders and whole-file reads and writes live with the other
// tests' helpers; the signer too.
using TempDir = ::TempFolder;
using quorvane::testing::MinisignSigner;
using quorvane::testing::read_bytes;
using quorvane::testing::read_file;
using quorvane::testing::write_file;

std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string encode_base64(std::string_view text);

std::vector<std::uint8_t> random_bytes(std::size_t count);

// Runs a command through /bin/sh and returns its exit status; the test
// fails when the command could not run at all.
int run_command(const std::string& command);
// Single-quotes a word for /bin/sh.
std::string shell_quote(std::string_view word);

// Names of the entries directly inside a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace quorvane::updates::testing
