#include "updates/signature/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "updates/signature/base64.hpp"

namespace quorvane::updates {
namespace {

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> decode_exactly(std::string_view line) {
    const auto bytes = decode_base64(line);
    if (!bytes || bytes->size() != N) return std::nullopt;
    std::array<std::uint8_t, N> out{};
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

template <std::size_t N, std::size_t M>
std::array<std::uint8_t, M> slice(const std::array<std::uint8_t, N>& bytes, std::size_t offset) {
    std::array<std::uint8_t, M> out{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), M, out.begin());
    return out;
}

}  // namespace

std::vector<std::string_view> minisign_lines(std::string_view file_text) {
    std::vector<std::string_view> lines;
    while (!file_text.empty()) {
        const std::size_t end = file_text.find('\n');
        std::string_view line = file_text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        file_text.remove_prefix(end + 1);
    }
    return lines;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
    const auto lines = minisign_lines(file_text);
    if (lines.size() < 2) return fail(minisign_invalid_encoding);
    const auto decoded = decode_base64(lines[1]);
    if (!decoded) return fail(minisign_invalid_encoding);
    if (decoded->size() != 42 || (*decoded)[0] != 'E' || ((*decoded)[1] != 'd' && (*decoded)[1] != 'D'))
        return fail(minisign_unsupported_algorithm);

    std::array<std::uint8_t, 42> bytes{};
    std::copy(decoded->begin(), decoded->end(), bytes.begin());
    MinisignPublicKey key;
    key.untrusted_comment = std::string(lines[0]);
    key.algorithm = slice<42, 2>(bytes, 0);
    key.key_id = slice<42, 8>(bytes, 2);
    key.key = slice<42, 32>(bytes, 10);
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text) {
    const auto lines = minisign_lines(file_text);
    if (lines.size() < 4) return fail(minisign_invalid_encoding);

    const auto body = decode_exactly<74>(lines[1]);
    if (!body) return fail(minisign_invalid_encoding);
    if ((*body)[0] != 'E' || ((*body)[1] != 'd' && (*body)[1] != 'D'))
        return fail(minisign_unsupported_algorithm);

    if (!lines[2].starts_with(minisign_trusted_comment_prefix)) return fail(minisign_invalid_encoding);

    const auto global = decode_exactly<64>(lines[3]);
    if (!global) return fail(minisign_invalid_encoding);

    MinisignSignature signature;
    signature.untrusted_comment = std::string(lines[0]);
    signature.algorithm = slice<74, 2>(*body, 0);
    signature.key_id = slice<74, 8>(*body, 2);
    signature.signature = slice<74, 64>(*body, 10);
    signature.trusted_comment = std::string(lines[2].substr(minisign_trusted_comment_prefix.size()));
    signature.global_signature = *global;
    return signature;
}

}  // namespace quorvane::updates
