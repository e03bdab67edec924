/*
 * Makes Ed25519 key pairs with libsodium, formats key ids and checks that a pair's parts agree.
 */
#include "release/key_pair.hpp"

#include <sodium.h>

#include <cstdio>

#include "sodium_ready.hpp"

namespace quorvane::release {

KeyPair generate_key_pair() {
    require_sodium();
    KeyPair pair;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    randombytes_buf(pair.key_id.data(), pair.key_id.size());
    return pair;
}

std::string key_id_hex(const KeyId& key_id) {
    std::string hex;
    // The last byte is the most significant, so bytes 01 02 03 04 05 06 07 08 print as
    // "0807060504030201".
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", *it);
        hex += digits;
    }
    return hex;
}

bool is_consistent(const KeyPair& pair) {
    require_sodium();
    std::array<std::uint8_t, 32> derived{};
    // This reads the public key stored in the secret key; the seed call below recomputes it, and
    // both must match `public_key`.
    crypto_sign_ed25519_sk_to_pk(derived.data(), pair.secret_key.data());
    std::array<std::uint8_t, 32> public_from_seed{};
    std::array<std::uint8_t, 64> secret_from_seed{};
    crypto_sign_seed_keypair(public_from_seed.data(), secret_from_seed.data(), pair.secret_key.data());
    sodium_memzero(secret_from_seed.data(), secret_from_seed.size());
    return derived == pair.public_key && public_from_seed == pair.public_key;
}

}  // namespace quorvane::release
