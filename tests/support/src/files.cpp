/*
 * Reads and writes whole files as raw bytes, with no newline translation, and throws
 * std::runtime_error when a file cannot be opened or written.
 */
#include <fstream>
#include <iterator>
#include <quorvane/testing/files.hpp>
#include <stdexcept>

namespace quorvane::testing {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string content = read_file(path);
    return {content.begin(), content.end()};
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a late failure such as a full disk shows in the check that
    // follows.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace quorvane::testing
