// Secret and public key files: what is written reads back as the same key,
// and each way a key file can be wrong is told apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "cheap_kdf_limits.hpp"
#include "release/base64_text.hpp"
#include "release/key_pair.hpp"
#include "release/public_key_file.hpp"
#include "release/secret_key_file.hpp"
#include "updates/signature/base64.hpp"
#include "updates/signature/minisign.hpp"

namespace quorvane::release {
namespace {

// Writes freshly generated key pairs as key file text, reads them back, and then spoils the text
// in chosen ways to see which error comes out. Reading a secret key has two stages:
// parse_secret_key_file checks the shape and the header, and open_secret_key handles the password,
// the checksum and the public half. The tests keep the stages apart by where they expect the
// failure. The helpers cut out the base64 line, change the decoded bytes by offset and encode them
// again, so damage reaches the key and not the encoding.
std::string second_line(const std::string& text) {
    const auto start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Replaces the key line of a secret key file with one whose decoded byte at
// `offset` is flipped.
std::string with_flipped_byte(const std::string& file_text, std::size_t offset) {
    auto bytes = updates::decode_base64(second_line(file_text));
    EXPECT_TRUE(bytes.has_value());
    (*bytes)[offset] ^= 0x01;
    // The comment line is kept with its newline. Since the bytes are encoded again, the result is
    // still valid base64 of the same length, and parsing alone cannot notice the change.
    const auto first_line_end = file_text.find('\n') + 1;
    return file_text.substr(0, first_line_end) + encode_base64(*bytes) + "\n";
}

// No password means the key is stored unencrypted, which is a different case from an empty
// password.
struct SealCase {
    const char* name;
    std::optional<std::string> password;
};
void PrintTo(const SealCase& value, std::ostream* out) { *out << value.name; }

class SecretKeyRoundTrip : public ::testing::TestWithParam<SealCase> {};

// Goes through both stages with one password and compares all three parts of the pair, because a
// key with the wrong id would still sign but no longer match its public key.
TEST_P(SecretKeyRoundTrip, ReadsBackTheSameKeyPair) {
    const KeyPair pair = generate_key_pair();
    auto text = secret_key_file_text(pair, GetParam().password, cheap_kdf_limits());
    ASSERT_TRUE(text.has_value()) << text.error();
    auto file = parse_secret_key_file(*text);
    ASSERT_TRUE(file.has_value()) << file.error();
    // The flag is read from the file by parsing alone, before any password is given, so a caller
    // can tell whether to ask for one.
    EXPECT_EQ(file->encrypted, GetParam().password.has_value());

    auto opened = open_secret_key(*file, GetParam().password);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->key_id, pair.key_id);
    EXPECT_EQ(opened->public_key, pair.public_key);
    EXPECT_EQ(opened->secret_key, pair.secret_key);
}

INSTANTIATE_TEST_SUITE_P(Sealing, SecretKeyRoundTrip,
                         ::testing::Values(SealCase{"encrypted", "correct horse"},
                                           SealCase{"plain", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecretKeyFile, EncryptedKeyDoesNotHoldTheSecretInTheClear) {
    const KeyPair pair = generate_key_pair();
    auto text = secret_key_file_text(pair, "pw", cheap_kdf_limits());
    ASSERT_TRUE(text.has_value());
    auto bytes = updates::decode_base64(second_line(*text));
    ASSERT_TRUE(bytes.has_value());
    const std::string decoded(bytes->begin(), bytes->end());
    // An Ed25519 secret key in libsodium's form is 64 bytes, the 32-byte seed followed by the
    // public key. Only the seed is secret, so only that half is searched for.
    const std::string seed(pair.secret_key.begin(), pair.secret_key.begin() + 32);
    EXPECT_EQ(decoded.find(seed), std::string::npos);
    // The header stays readable in an encrypted file, since it tells the reader how to open the
    // rest: Ed for Ed25519, Sc for scrypt, B2 for BLAKE2b.
    EXPECT_EQ(decoded.substr(0, 6), std::string("EdScB2"));
}

TEST(SecretKeyFile, WrongPasswordIsNamedAsSuch) {
    auto text = secret_key_file_text(generate_key_pair(), "right", cheap_kdf_limits());
    auto file = parse_secret_key_file(*text);
    // Parsing succeeds whatever the password is; the mistake can show only when the key is opened.
    ASSERT_TRUE(file.has_value());
    auto opened = open_secret_key(*file, "wrong");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "wrong password for the secret key");
}

// Opening must fail with a request for the password and not report the encrypted bytes as damage.
TEST(SecretKeyFile, EncryptedKeyWithoutPasswordAsksForOne) {
    auto text = secret_key_file_text(generate_key_pair(), "right", cheap_kdf_limits());
    auto opened = open_secret_key(*parse_secret_key_file(*text), std::nullopt);
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().find("password is needed"), std::string::npos) << opened.error();
}

TEST(SecretKeyFile, DamageToAnUnencryptedKeyIsFound) {
    auto text = secret_key_file_text(generate_key_pair(), std::nullopt);
    ASSERT_TRUE(text.has_value());
    // 54 is where the key id starts, 62 the seed, 94 the public half, 126
    // the checksum.
    for (std::size_t offset : {54u, 62u, 100u, 130u}) {
        // Parsing still has to succeed, because sizes and header are untouched. Offset 100 lies in
        // the public half (94 to 125) and 130 in the checksum itself (126 to 157).
        auto damaged = parse_secret_key_file(with_flipped_byte(*text, offset));
        ASSERT_TRUE(damaged.has_value());
        auto opened = open_secret_key(*damaged, std::nullopt);
        ASSERT_FALSE(opened.has_value()) << "offset " << offset;
        EXPECT_NE(opened.error().find("damaged"), std::string::npos) << opened.error();
    }
}

// minisign leaves the checksum of an unencrypted key zeroed; such a key is
// still checked, through its public half.
TEST(SecretKeyFile, ZeroedChecksumIsAcceptedButAWrongPublicHalfIsNot) {
    const KeyPair pair = generate_key_pair();
    auto text = secret_key_file_text(pair, std::nullopt);
    auto bytes = updates::decode_base64(second_line(*text));
    ASSERT_TRUE(bytes.has_value());
    // Bytes 126 to 157, the 32 bytes of the checksum, become zero.
    std::fill(bytes->begin() + 126, bytes->end(), 0);
    const std::string zeroed = "untrusted comment: x\n" + encode_base64(*bytes) + "\n";
    auto opened = open_secret_key(*parse_secret_key_file(zeroed), std::nullopt);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->secret_key, pair.secret_key);

    // With the checksum zeroed, a flipped byte in the public half can be found only by comparing
    // that half with the seed, hence the different message.
    auto damaged = open_secret_key(*parse_secret_key_file(with_flipped_byte(zeroed, 100)), std::nullopt);
    ASSERT_FALSE(damaged.has_value());
    EXPECT_NE(damaged.error().find("public key does not match"), std::string::npos) << damaged.error();
}

// `text` is a std::string because several cases build it at run time, and `message_part` is what
// the error must contain.
struct MalformedCase {
    const char* name;
    std::string text;
    const char* message_part;
};
void PrintTo(const MalformedCase& value, std::ostream* out) { *out << value.name; }

class MalformedSecretKey : public ::testing::TestWithParam<MalformedCase> {};

// The refusal must come from parsing, before a password would matter.
TEST_P(MalformedSecretKey, IsRefusedWithAReason) {
    auto file = parse_secret_key_file(GetParam().text);
    ASSERT_FALSE(file.has_value());
    EXPECT_NE(file.error().find(GetParam().message_part), std::string::npos) << file.error();
}

// 158 bytes is the full size of a secret key: 6 of header, 48 of salt and limits, 72 of key id,
// seed and public half, 32 of checksum. The size is therefore right and only the header can be
// refused.
std::string key_file_with_header(std::string_view header) {
    std::string bytes(158, '\0');
    bytes.replace(0, header.size(), header);
    return "untrusted comment: x\n" + encode_base64(bytes) + "\n";
}

// Headers with zero bytes are built with an explicit length of 6, as a plain literal would end at
// the first \0. The public_key case is recognised by its 42 bytes, the size of a decoded minisign
// public key; its filler is not a real key.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedSecretKey,
    ::testing::Values(
        MalformedCase{"empty", "", "comment line and a key line"},
        MalformedCase{"one_line", "untrusted comment: x\n", "comment line and a key line"},
        MalformedCase{"not_base64", "untrusted comment: x\n#nope#\n", "not base64"},
        MalformedCase{"public_key", "untrusted comment: x\n" + encode_base64(std::string(42, 'E')) + "\n",
                      "public key file"},
        MalformedCase{"short", "untrusted comment: x\n" + encode_base64(std::string(100, 'E')) + "\n",
                      "100 bytes"},
        MalformedCase{"other_algorithm", key_file_with_header(std::string("Xx\0\0B2", 6)), "Ed25519"},
        MalformedCase{"other_kdf", key_file_with_header("EdArB2"), "scrypt"},
        MalformedCase{"other_checksum", key_file_with_header(std::string("Ed\0\0Q1", 6)), "BLAKE2b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PublicKeyFile, HasTheSizesTheBuildSettingExpects) {
    const KeyPair pair = generate_key_pair();
    const std::string file = public_key_file_text(pair.public_part());
    // 56 characters of comment, a newline, 56 of base64 for 42 bytes, and a newline: 56 + 1 + 56 +
    // 1 = 114.
    EXPECT_EQ(file.size(), 114u);
    EXPECT_EQ(file.find('\n'), 56u);
    EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key: " + key_id_hex(pair.key_id)));

    const std::string setting = public_key_setting_text(pair.public_part());
    EXPECT_EQ(setting.size(), 152u);
    // 114 divides by 3, so the base64 needs no padding, and a "=" would mean that the file size
    // had changed.
    EXPECT_EQ(setting.find('='), std::string::npos);

    auto parsed = updates::parse_minisign_public_key(file);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->key_id, pair.key_id);
    EXPECT_EQ(parsed->key, pair.public_key);
}

TEST(PublicKeyFile, KeyIdIsWrittenAsMinisignWritesIt) {
    const KeyId key_id{0xff, 0xa7, 0xc9, 0xb8, 0xce, 0x65, 0x2c, 0xb3};
    // The id is printed from the last byte to the first, as a little-endian number in capitals: b3
    // at the end of the array gives the leading B3.
    EXPECT_EQ(key_id_hex(key_id), "B32C65CEB8C9A7FF");
}

TEST(PublicKeyFile, SettingTextComesFromEitherForm) {
    const KeyPair pair = generate_key_pair();
    const std::string setting = public_key_setting_text(pair.public_part());
    // The setting may arrive with blanks or a CRLF around it, as an editor may leave it, and must
    // come out bare.
    for (const std::string& content :
         {public_key_file_text(pair.public_part()), setting + "\n", "  " + setting + "\r\n"}) {
        auto read = public_key_setting_from_file_text(content);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, setting);
    }
    EXPECT_FALSE(public_key_setting_from_file_text("").has_value());
    // Text that is neither form has to be refused here and not passed on as a key.
    EXPECT_FALSE(public_key_setting_from_file_text("two words").has_value());
}

}  // namespace
}  // namespace quorvane::release
