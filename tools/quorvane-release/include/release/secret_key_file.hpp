#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "release/key_pair.hpp"

namespace quorvane::release {

// Cost of the scrypt derivation that turns the password into the key
// stream. minisign uses libsodium's "sensitive" limits; so does the release
// tool. Tests use cheaper limits, which the file records for its reader.
struct KdfLimits {
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
};
KdfLimits sensitive_kdf_limits();

// A parsed minisign secret key file, still sealed when it is encrypted.
struct SecretKeyFile {
    bool encrypted = false;
    std::array<std::uint8_t, 32> salt{};
    KdfLimits limits;
    // key id || secret key || checksum, XORed with the derived key stream
    // when encrypted.
    std::array<std::uint8_t, 104> sealed{};
};

std::expected<SecretKeyFile, std::string> parse_secret_key_file(std::string_view text);

// Unseals the key. A password is required exactly when the file is
// encrypted; a wrong one is told apart from a damaged file by the checksum.
std::expected<KeyPair, std::string> open_secret_key(const SecretKeyFile& file,
                                                    std::optional<std::string_view> password);

// The text of a minisign secret key file for the pair, encrypted with the
// password when one is given.
std::expected<std::string, std::string> secret_key_file_text(const KeyPair& pair,
                                                             std::optional<std::string_view> password,
                                                             KdfLimits limits = sensitive_kdf_limits());

}  // namespace quorvane::release
