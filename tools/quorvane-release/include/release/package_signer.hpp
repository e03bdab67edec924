#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "release/key_pair.hpp"

namespace quorvane::release {

enum class SignatureAlgorithm {
    Prehashed,  // "ED": the BLAKE2b-512 hash of the package is signed
    Legacy,     // "Ed": the package itself is signed
};

// "timestamp:<unix time>\tfile:<name>\tversion:<version>", with "\thashed"
// for a prehashed signature, as minisign marks its own. The file name is
// the package's base name; a name that would break the comment's single
// line is refused.
std::expected<std::string, std::string> release_trusted_comment(std::string_view file_name,
                                                                std::string_view version,
                                                                std::time_t timestamp,
                                                                SignatureAlgorithm algorithm);

// The text of a minisign signature file for the package.
std::string signature_file_text(const KeyPair& pair, std::span<const std::uint8_t> package,
                                std::string_view trusted_comment, SignatureAlgorithm algorithm);

// What the manifest's `signature` field holds: the signature file's text in
// base64 without line breaks.
std::string signature_setting_text(std::string_view signature_file);

}  // namespace quorvane::release
