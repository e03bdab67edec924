/*
 * Converts between the text of a minisign secret key file and a usable key pair. Reading takes two
 * steps: parse_secret_key_file checks the layout without a password, then open_secret_key decrypts
 * the sealed part and proves it correct. secret_key_file_text goes the other way in one step. Both
 * directions share the offsets below, the checksum, and a scrypt stream that is XORed over the
 * sealed part, so a change to any of them must suit reading and writing alike and would lock out
 * existing files.
 */
#include "release/secret_key_file.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "release/base64_text.hpp"
#include "sodium_ready.hpp"
#include "updates/signature/minisign.hpp"

namespace quorvane::release {

namespace {

// Layout of the key line once decoded.
constexpr std::size_t algorithm_at = 0;
constexpr std::size_t kdf_at = 2;
constexpr std::size_t checksum_algorithm_at = 4;
constexpr std::size_t salt_at = 6;
// The two scrypt limits are 8 bytes each, little-endian, and follow the 32-byte salt: 6 + 32 = 38,
// then 46, then 54.
constexpr std::size_t opslimit_at = 38;
constexpr std::size_t memlimit_at = 46;
constexpr std::size_t sealed_at = 54;
// The sealed part is 104 bytes and ends the line: 54 + 104 = 158.
constexpr std::size_t key_line_size = 158;
// A public key line holds 2 bytes of algorithm, 8 of key id and 32 of key; its size is known here
// only to give a clearer error.
constexpr std::size_t public_key_line_size = 42;

// Inside the sealed part.
constexpr std::size_t sealed_key_id_at = 0;
// The key id takes 8 bytes, the secret key 64 and the checksum 32, which gives the 104 sealed
// bytes.
constexpr std::size_t sealed_secret_at = 8;
constexpr std::size_t sealed_checksum_at = 72;

// Starts from the highest byte, so the result does not depend on the machine's byte order: 0x10,
// 0x27 and six zeros give 0x2710, which is 10000.
std::uint64_t read_le64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void write_le64(std::uint8_t* bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// BLAKE2b-256 over the signature algorithm, key id and secret key: the value
// a correct password reproduces.
std::array<std::uint8_t, 32> key_checksum(const KeyId& key_id,
                                          const std::array<std::uint8_t, 64>& secret_key) {
    std::array<std::uint8_t, 32> checksum{};
    crypto_generichash_state state;
    // The null key and zero length make this a plain hash, not a keyed one. The order of the
    // updates below is part of the file format.
    crypto_generichash_init(&state, nullptr, 0, checksum.size());
    const std::uint8_t algorithm[2] = {'E', 'd'};
    crypto_generichash_update(&state, algorithm, sizeof algorithm);
    crypto_generichash_update(&state, key_id.data(), key_id.size());
    crypto_generichash_update(&state, secret_key.data(), secret_key.size());
    crypto_generichash_final(&state, checksum.data(), checksum.size());
    return checksum;
}

std::expected<std::array<std::uint8_t, 104>, std::string> key_stream(std::string_view password,
                                                                     const std::array<std::uint8_t, 32>& salt,
                                                                     KdfLimits limits) {
    std::array<std::uint8_t, 104> stream{};
    // The memory limit is 64 bits wide and can come from a file. Where size_t is narrower, the
    // cast would cut it down and derive a different key, so the range is tested before the call.
    if (limits.memlimit > SIZE_MAX ||
        crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           salt.data(), limits.opslimit,
                                           static_cast<std::size_t>(limits.memlimit)) != 0)
        return std::unexpected("the password could not be turned into a key (scrypt with " +
                               std::to_string(limits.memlimit / (1024 * 1024)) +
                               " MiB failed; is there enough memory?)");
    return stream;
}

// XOR undoes itself, so the same call both seals and opens.
void xor_into(std::array<std::uint8_t, 104>& target, const std::array<std::uint8_t, 104>& stream) {
    for (std::size_t i = 0; i < target.size(); ++i) target[i] ^= stream[i];
}

}  // namespace

// These apply to new files. An existing file is opened with the limits stored in it, so changing
// them does not affect old keys. The memory limit is 1 GiB, which scrypt needs again each time
// such a key is opened.
KdfLimits sensitive_kdf_limits() {
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
            crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

std::expected<SecretKeyFile, std::string> parse_secret_key_file(std::string_view text) {
    const auto lines = updates::minisign_lines(text);
    if (lines.size() < 2 || lines[1].empty())
        return std::unexpected("not a minisign secret key file: it needs a comment line and a key line");
    const std::string_view key_line = lines[1];
    // Base64 text is longer than what it encodes, so a buffer of the text's length is enough: 212
    // characters hold the 158 bytes.
    std::vector<std::uint8_t> bytes(key_line.size());
    std::size_t size = 0;
    // No characters are set to be ignored and no end pointer is given, so a stray character or
    // trailing text makes the decoding fail.
    if (sodium_base642bin(bytes.data(), bytes.size(), key_line.data(), key_line.size(), nullptr, &size,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::unexpected("not a minisign secret key file: its key line is not base64");
    // Tested before the general size check, because mixing up the two files of a pair is an easy
    // mistake and deserves its own message.
    if (size == public_key_line_size)
        return std::unexpected("this is a public key file; signing needs the secret key file");
    if (size != key_line_size)
        return std::unexpected("not a minisign secret key file: its key line holds " + std::to_string(size) +
                               " bytes instead of " + std::to_string(key_line_size));
    // The size is known to be 158 by now, so this and the fixed offsets below stay inside the
    // buffer.
    if (bytes[algorithm_at] != 'E' || bytes[algorithm_at + 1] != 'd')
        return std::unexpected("unsupported secret key: only Ed25519 (\"Ed\") keys are known");
    if (bytes[checksum_algorithm_at] != 'B' || bytes[checksum_algorithm_at + 1] != '2')
        return std::unexpected("unsupported secret key: only BLAKE2b (\"B2\") checksums are known");

    SecretKeyFile file;
    if (bytes[kdf_at] == 'S' && bytes[kdf_at + 1] == 'c')
        file.encrypted = true;
    else if (bytes[kdf_at] != 0 || bytes[kdf_at + 1] != 0)
        return std::unexpected("unsupported secret key: only scrypt (\"Sc\") encryption or none is known");
    // Salt and limits are copied for an unencrypted key as well; open_secret_key does not use them
    // then.
    std::copy_n(bytes.begin() + salt_at, file.salt.size(), file.salt.begin());
    file.limits = {read_le64(bytes.data() + opslimit_at), read_le64(bytes.data() + memlimit_at)};
    std::copy_n(bytes.begin() + sealed_at, file.sealed.size(), file.sealed.begin());
    sodium_memzero(bytes.data(), bytes.size());
    return file;
}

std::expected<KeyPair, std::string> open_secret_key(const SecretKeyFile& file,
                                                    std::optional<std::string_view> password) {
    require_sodium();
    // Works on a copy, so the caller can try the same parsed file again with another password.
    std::array<std::uint8_t, 104> plain = file.sealed;
    if (file.encrypted) {
        if (!password) return std::unexpected("the secret key is encrypted: its password is needed");
        auto stream = key_stream(*password, file.salt, file.limits);
        if (!stream) return std::unexpected(stream.error());
        // A wrong password does not fail here; it yields meaningless bytes, which the checksum
        // below reveals.
        xor_into(plain, *stream);
        sodium_memzero(stream->data(), stream->size());
    }

    KeyPair pair;
    std::copy_n(plain.begin() + sealed_key_id_at, pair.key_id.size(), pair.key_id.begin());
    std::copy_n(plain.begin() + sealed_secret_at, pair.secret_key.size(), pair.secret_key.begin());
    std::array<std::uint8_t, 32> checksum{};
    std::copy_n(plain.begin() + sealed_checksum_at, checksum.size(), checksum.begin());
    sodium_memzero(plain.data(), plain.size());
    // libsodium keeps an Ed25519 secret key as a 32-byte seed followed by the 32-byte public key,
    // so the second half is the public key.
    std::copy_n(pair.secret_key.begin() + 32, pair.public_key.size(), pair.public_key.begin());

    const bool checksum_matches = checksum == key_checksum(pair.key_id, pair.secret_key);
    if (file.encrypted && !checksum_matches) return std::unexpected("wrong password for the secret key");
    // minisign leaves the checksum of an unencrypted key zeroed; a non-zero
    // one that does not match means the file was changed.
    const bool zero_checksum = std::all_of(checksum.begin(), checksum.end(), [](auto b) { return b == 0; });
    if (!file.encrypted && !checksum_matches && !zero_checksum)
        return std::unexpected("the secret key file is damaged: its checksum does not match");
    // Also covers an unencrypted key with a zeroed checksum, where the comparison above has proved
    // nothing.
    if (!is_consistent(pair))
        return std::unexpected(
            "the secret key file is damaged: its public key does not match its secret key");
    return pair;
}

std::expected<std::string, std::string> secret_key_file_text(const KeyPair& pair,
                                                             std::optional<std::string_view> password,
                                                             KdfLimits limits) {
    require_sodium();
    // The zeros matter: without a password the encryption mark, salt and limits stay zero, and
    // parse_secret_key_file reads a zero mark as not encrypted.
    std::array<std::uint8_t, key_line_size> bytes{};
    bytes[algorithm_at] = 'E';
    bytes[algorithm_at + 1] = 'd';
    bytes[checksum_algorithm_at] = 'B';
    bytes[checksum_algorithm_at + 1] = '2';

    std::array<std::uint8_t, 104> sealed{};
    std::copy(pair.key_id.begin(), pair.key_id.end(), sealed.begin() + sealed_key_id_at);
    std::copy(pair.secret_key.begin(), pair.secret_key.end(), sealed.begin() + sealed_secret_at);
    // Stored for unencrypted keys too, so that open_secret_key can notice a changed file.
    const auto checksum = key_checksum(pair.key_id, pair.secret_key);
    std::copy(checksum.begin(), checksum.end(), sealed.begin() + sealed_checksum_at);

    if (password) {
        bytes[kdf_at] = 'S';
        bytes[kdf_at + 1] = 'c';
        std::array<std::uint8_t, 32> salt{};
        // A fresh salt for each file gives a different stream even for the same password, so two
        // keys are not sealed with the same bytes.
        randombytes_buf(salt.data(), salt.size());
        std::copy(salt.begin(), salt.end(), bytes.begin() + salt_at);
        write_le64(bytes.data() + opslimit_at, limits.opslimit);
        write_le64(bytes.data() + memlimit_at, limits.memlimit);
        // Uses the very limits just written to the header; other values would give a stream that
        // the reader could not reproduce.
        auto stream = key_stream(*password, salt, limits);
        if (!stream) return std::unexpected(stream.error());
        xor_into(sealed, *stream);
        sodium_memzero(stream->data(), stream->size());
    }
    std::copy(sealed.begin(), sealed.end(), bytes.begin() + sealed_at);
    sodium_memzero(sealed.data(), sealed.size());

    // The first line is for people. The parser requires it to be there but decides by the
    // encryption mark in the key line, not by these words.
    std::string text = password ? "untrusted comment: minisign encrypted secret key\n"
                                : "untrusted comment: minisign secret key, not encrypted\n";
    text += encode_base64(bytes);
    text += '\n';
    // Clears the working copy only. Without a password the returned text itself holds the bare
    // secret key, so the caller has to guard it.
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

}  // namespace quorvane::release
