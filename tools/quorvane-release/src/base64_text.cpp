/*
 * Wraps libsodium's Base64 encoder for bytes and for text; the text form only reinterprets its
 * bytes.
 */
#include "release/base64_text.hpp"

#include <sodium.h>

namespace quorvane::release {

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    // This length counts the terminating NUL: three bytes give 5 here and 4 after the resize.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.resize(text.size() - 1);  // the terminating NUL the encoder writes
    return text;
}

std::string encode_base64(std::string_view text) {
    return encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace quorvane::release
