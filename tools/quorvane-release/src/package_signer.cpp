/*
 * Produces the text of a minisign signature file and the trusted comment inside it.
 * release_trusted_comment builds the comment first, as tab-separated key:value fields, and refuses
 * values that would break the fields apart. signature_file_text then signs the package, and signs
 * again over that signature plus the comment, so neither can be exchanged alone.
 * signature_setting_text wraps the finished file text in base64 once more for use as a setting.
 */
#include "release/package_signer.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "release/base64_text.hpp"
#include "sodium_ready.hpp"

namespace quorvane::release {

namespace {

std::array<std::uint8_t, 64> sign_detached(const KeyPair& pair, std::span<const std::uint8_t> message) {
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), pair.secret_key.data());
    return signature;
}

// Unkeyed BLAKE2b at its full 64-byte length, which is the digest minisign signs in prehashed
// mode.
std::array<std::uint8_t, 64> blake2b_512(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
    return hash;
}

}  // namespace

std::expected<std::string, std::string> release_trusted_comment(std::string_view file_name,
                                                                const ReleaseWords& words,
                                                                std::time_t timestamp,
                                                                SignatureAlgorithm algorithm) {
    // A blank or tab would split a field in two; a line break would end the comment.
    const auto splits_comment = [](std::string_view text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
        // and pass for a control character.
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
    };
    if (file_name.empty()) return std::unexpected("the package has no file name");
    if (splits_comment(file_name))
        return std::unexpected(
            "the package file name \"" + std::string(file_name) +
            "\" contains a blank or a control character, which would split the signature's "
            "trusted comment; rename the package");
    const std::vector<std::pair<std::string_view, std::string_view>> named{
        {"product", words.product}, {"platform", words.platform}, {"version", words.version}};
    std::string comment = "timestamp:" + std::to_string(static_cast<long long>(timestamp)) + "\tfile:";
    comment += file_name;
    // Checks one field and appends it to the shared comment. On an error the half-built comment is
    // dropped, as the function returns at once.
    const auto add = [&](std::string_view key, std::string_view value) -> std::expected<void, std::string> {
        if (value.empty() || splits_comment(value))
            return std::unexpected("the " + std::string(key) + " \"" + std::string(value) +
                                   "\" is empty or holds a blank or a control character");
        comment += "\t";
        comment += key;
        comment += ":";
        comment += value;
        return {};
    };
    for (const auto& [key, value] : named)
        if (auto added = add(key, value); !added) return std::unexpected(added.error());
    // Only a delta names its base version, so a full package's comment has no from field.
    if (words.from)
        if (auto added = add("from", *words.from); !added) return std::unexpected(added.error());
    if (algorithm == SignatureAlgorithm::Prehashed) comment += "\thashed";
    return comment;
}

std::string signature_file_text(const KeyPair& pair, std::span<const std::uint8_t> package,
                                std::string_view trusted_comment, SignatureAlgorithm algorithm) {
    require_sodium();
    std::array<std::uint8_t, 64> signature{};
    // Ed marks a signature over the package itself, ED one over its hash. Two letters, the 8-byte
    // key id and the 64-byte signature make 74 bytes, or 100 base64 characters.
    std::vector<std::uint8_t> line{'E', 'd'};
    if (algorithm == SignatureAlgorithm::Prehashed) {
        line[1] = 'D';
        signature = sign_detached(pair, blake2b_512(package));
    } else {
        signature = sign_detached(pair, package);
    }
    line.insert(line.end(), pair.key_id.begin(), pair.key_id.end());
    line.insert(line.end(), signature.begin(), signature.end());

    // The global signature binds the trusted comment to this signature.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    // The comment is added byte for byte; the copy written below must be identical or the global
    // signature fails.
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    const auto global_signature = sign_detached(pair, global_message);

    std::string text =
        "untrusted comment: signature from quorvane-release secret key " + key_id_hex(pair.key_id) + "\n";
    text += encode_base64(line) + "\n";
    text += "trusted comment: ";
    text += trusted_comment;
    text += "\n" + encode_base64(global_signature) + "\n";
    return text;
}

std::string signature_setting_text(std::string_view signature_file) { return encode_base64(signature_file); }

}  // namespace quorvane::release
