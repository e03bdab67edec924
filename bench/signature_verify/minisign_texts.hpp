#pragma once

// A throw-away Ed25519 key pair that writes minisign public key and
// signature files, so the benchmark needs no external signer.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quorvane::bench {

class MinisignKeyPair {
public:
    MinisignKeyPair();

    std::string public_key_file() const;
    std::string signature_file(std::span<const std::uint8_t> data, bool prehashed) const;

private:
    std::array<std::uint8_t, 8> key_id_{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
};

std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string encode_base64(const std::string& text);

}  // namespace quorvane::bench
