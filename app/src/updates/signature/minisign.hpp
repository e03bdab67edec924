#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::updates {

inline constexpr std::string_view minisign_invalid_encoding = "Invalid encoding in minisign data";
inline constexpr std::string_view minisign_unsupported_algorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view minisign_trusted_comment_prefix = "trusted comment: ";

using MinisignKeyId = std::array<std::uint8_t, 8>;

// A minisign public key file: an untrusted comment line, then base64 of
// "Ed" (or "ED"), the key id and the Ed25519 public key.
struct MinisignPublicKey {
    std::string untrusted_comment;
    std::array<std::uint8_t, 2> algorithm{};
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

// A minisign signature file. "Ed" signs the data itself, "ED" signs its
// 64-byte BLAKE2b hash; the global signature covers `signature` followed by
// the trusted comment.
struct MinisignSignature {
    std::string untrusted_comment;
    std::array<std::uint8_t, 2> algorithm{};
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without the "trusted comment: " prefix
    std::array<std::uint8_t, 64> global_signature{};

    bool prehashed() const { return algorithm[1] == 'D'; }
};

// Both take the file's text. Lines end with LF or CR LF; a final line ending
// does not start another line. The error is one of the two texts above.
// The lines of a minisign file, ending in LF or CR LF, without their ends.
std::vector<std::string_view> minisign_lines(std::string_view file_text);

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text);

}  // namespace quorvane::updates
