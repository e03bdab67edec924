/*
 * Turns bytes into base64 and random data with libsodium, runs shell commands and lists folders
 * for the update tests. Both encoders end in the span version, and shell_quote prepares single
 * words for the command text that run_command takes.
 */
#include "test_files.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvane::updates::testing {

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    // The length counts the terminating NUL: 3 bytes need 5, empty input needs 1, so capacity - 1
    // below cannot wrap.
    const std::size_t capacity = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(capacity, '\0');
    sodium_bin2base64(out.data(), capacity, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(capacity - 1);  // the terminating NUL
    return out;
}

std::string encode_base64(std::string_view text) {
    return encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> random_bytes(std::size_t count) {
    // Repeated calls are fine: libsodium returns 1 when it is already initialised, and only a
    // negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    std::vector<std::uint8_t> bytes(count);
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    // A shell killed by a signal has no exit status and lands here too. A command the shell cannot
    // find does not: that comes back as status 127.
    if (status == -1 || !WIFEXITED(status)) {
        ADD_FAILURE() << "could not run: " << command;
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string shell_quote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvane::updates::testing
