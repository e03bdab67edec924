#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "release/key_pair.hpp"

namespace quorvane::release {

enum class SignatureAlgorithm {
    Prehashed,  // "ED": the BLAKE2b-512 hash of the package is signed
    Legacy,     // "Ed": the package itself is signed
};

// The words a package's signature names its release with; the client
// refuses a package whose words are not those of the offer.
inline constexpr const char* default_product = "ru.quorvane.desktop";
inline constexpr const char* default_platform = "windows-x86_64-nsis";

struct ReleaseWords {
    std::string product = default_product;    // the program's identifier
    std::string platform = default_platform;  // the manifest's platform key
    std::string version;                      // canonical form
    std::optional<std::string> from;          // a delta's base version
};

// "timestamp:<unix time>\tfile:<name>\tproduct:<id>\tplatform:<key>\t
// version:<version>", then "\tfrom:<version>" for a delta and "\thashed"
// for a prehashed signature, as minisign marks its own. The file name is
// the package's base name. The client splits the comment at tabs and
// blanks, so a word or file name holding either (or any control
// character) is refused.
std::expected<std::string, std::string> release_trusted_comment(std::string_view file_name,
                                                                const ReleaseWords& words,
                                                                std::time_t timestamp,
                                                                SignatureAlgorithm algorithm);

// The text of a minisign signature file for the package.
std::string signature_file_text(const KeyPair& pair, std::span<const std::uint8_t> package,
                                std::string_view trusted_comment, SignatureAlgorithm algorithm);

// What the manifest's `signature` field holds: the signature file's text in
// base64 without line breaks.
std::string signature_setting_text(std::string_view signature_file);

}  // namespace quorvane::release
