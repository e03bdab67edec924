#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorvane::release {

using KeyId = std::array<std::uint8_t, 8>;

// The public half as minisign stores it: the key id travels with the key so
// a verifier can tell which key a signature claims before checking it.
struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

// An Ed25519 key pair in libsodium's layout: the secret key is the 32-byte
// seed followed by the 32-byte public key.
struct KeyPair {
    KeyId key_id{};
    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 64> secret_key{};

    PublicKey public_part() const { return {key_id, public_key}; }
};

// A fresh key pair with a random key id.
KeyPair generate_key_pair();

// minisign writes a key id as the little-endian 64-bit number it encodes, in
// upper-case hexadecimal; comments that name the key use this form.
std::string key_id_hex(const KeyId& key_id);

// True when the public key inside the secret key is the one the seed makes,
// which catches a corrupted or mis-decoded secret key before it signs.
bool is_consistent(const KeyPair& pair);

}  // namespace quorvane::release
