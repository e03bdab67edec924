/*
 * Makes an Ed25519 key pair and writes its public key and signatures in minisign's text layout.
 * The constructor starts libsodium and fills the keys and the random key id, which both outputs
 * carry so that a verifier can match them. The binary parts pass through the byte form of
 * encode_base64; the string form encodes a whole finished text once more for callers that need it.
 */
#include "minisign_texts.hpp"

#include <stdexcept>
#include <vector>

namespace quorvane::bench {

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    // The length libsodium gives includes a terminating NUL, which the resize drops: 3 bytes need
    // a capacity of 5 and leave 4 characters.
    const std::size_t capacity = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(capacity, '\0');
    sodium_bin2base64(out.data(), capacity, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(capacity - 1);
    return out;
}

std::string encode_base64(const std::string& text) {
    return encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

MinisignKeyPair::MinisignKeyPair() {
    // A negative result alone means failure; libsodium returns 1 when it was already started, so
    // making several key pairs works.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
}

std::string MinisignKeyPair::public_key_file() const {
    // Two tag bytes, 8 of key id and 32 of key make 42 bytes, or 56 base64 characters without
    // padding.
    std::vector<std::uint8_t> body = {'E', 'd'};
    body.insert(body.end(), key_id_.begin(), key_id_.end());
    body.insert(body.end(), public_key_.begin(), public_key_.end());
    return "untrusted comment: benchmark key\n" + encode_base64(body) + "\n";
}

std::string MinisignKeyPair::signature_file(std::span<const std::uint8_t> data, bool prehashed) const {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    std::span<const std::uint8_t> message = data;
    if (prehashed) {
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        // The span now points into the local hash array, which must outlive the signing call
        // below.
        message = hash;
    }
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key_.data());

    const std::string trusted_comment = "timestamp:1700000000\tfile:package";
    // The second signature covers the first one followed by the comment text without its "trusted
    // comment: " label, here 64 + 33 = 97 bytes. Changing either part breaks it.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key_.data());

    // The second tag byte tells the verifier whether to hash the data first ('D') or check it
    // directly ('d').
    std::vector<std::uint8_t> body = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    body.insert(body.end(), key_id_.begin(), key_id_.end());
    body.insert(body.end(), signature.begin(), signature.end());
    return "untrusted comment: benchmark signature\n" + encode_base64(body) + "\ntrusted comment: " + trusted_comment +
           "\n" + encode_base64(global) + "\n";
}

}  // namespace quorvane::bench
