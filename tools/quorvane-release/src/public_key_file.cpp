#include "release/public_key_file.hpp"

#include <shell/trim.hpp>
#include <vector>

#include "release/base64_text.hpp"

namespace quorvane::release {

namespace {

constexpr std::string_view comment_prefix = "untrusted comment:";

}  // namespace

std::string public_key_file_text(const PublicKey& key) {
    std::vector<std::uint8_t> line;
    line.reserve(42);
    line.push_back('E');
    line.push_back('d');
    line.insert(line.end(), key.key_id.begin(), key.key_id.end());
    line.insert(line.end(), key.key.begin(), key.key.end());
    // The colon after the fixed words keeps the first line at 56 characters,
    // so the whole file is 114 bytes and its base64 text has no padding.
    return "untrusted comment: minisign public key: " + key_id_hex(key.key_id) + "\n" + encode_base64(line) +
           "\n";
}

std::string public_key_setting_text(const PublicKey& key) { return encode_base64(public_key_file_text(key)); }

std::expected<std::string, std::string> public_key_setting_from_file_text(std::string_view content) {
    const std::string_view text = shell::trim(content);
    if (text.empty()) return std::unexpected("the public key file is empty");
    if (text.starts_with(comment_prefix)) {
        // A key file must keep its last line feed for the minisign reader.
        std::string file(text);
        file += '\n';
        return encode_base64(file);
    }
    if (text.find_first_of(" \t\r\n") != std::string_view::npos)
        return std::unexpected(
            "the public key file is neither a minisign public key file nor a single line of base64 text");
    return std::string(text);
}

}  // namespace quorvane::release
