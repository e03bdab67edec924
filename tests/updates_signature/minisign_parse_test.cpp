/*
 * Builds minisign signature and public key texts by hand and checks what the two parsers read from
 * them or which error they give. The builders' defaults make a well-formed file, so a test passes
 * only the part it wants to change. The bodies are filler bytes, not real signatures: these tests
 * cover layout alone and verify nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_files.hpp"
#include "updates/signature/minisign.hpp"

namespace quorvane::updates {
namespace {

using testing::encode_base64;

// Encodes the body shared by signature and key lines: algorithm, key id, then filler up to the
// total. Two algorithm bytes and eight of key id take 10, so 74 leaves 64 for a signature and 42
// leaves 32 for a key.
std::string bytes_line(std::string_view algorithm, std::size_t total, char fill) {
    std::string bytes(algorithm);
    bytes += "\x01\x02\x03\x04\x05\x06\x07\x08";  // key id
    bytes.resize(total, fill);
    return encode_base64(bytes);
}

// The defaults give a prehashed signature with a 74-byte body and a 64-byte global signature.
std::string signature_file(std::string_view algorithm = "ED", std::size_t body = 74,
                           std::string_view trusted = "trusted comment: timestamp:1 file:x",
                           std::size_t global = 64, std::string_view eol = "\n") {
    return "untrusted comment: signature\n" + bytes_line(algorithm, body, 's') + std::string(eol) +
           std::string(trusted) + std::string(eol) + encode_base64(std::string(global, 'g')) +
           std::string(eol);
}

std::string key_file(std::string_view algorithm = "Ed", std::size_t length = 42,
                     std::string_view eol = "\n") {
    return "untrusted comment: minisign public key" + std::string(eol) + bytes_line(algorithm, length, 'k') +
           std::string(eol);
}

TEST(ParseMinisignSignature, ReadsEveryFieldWithEitherLineEnding) {
    for (std::string_view eol : {"\n", "\r\n"}) {
        const auto parsed =
            parse_minisign_signature(signature_file("ED", 74, "trusted comment: a\tb c", 64, eol));
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        // The untrusted comment keeps its whole line, while the trusted one below is returned
        // without its "trusted comment: " prefix and with its tab and blank intact.
        EXPECT_EQ(parsed->untrusted_comment, "untrusted comment: signature");
        EXPECT_EQ(std::string(parsed->algorithm.begin(), parsed->algorithm.end()), "ED");
        EXPECT_TRUE(parsed->prehashed());
        EXPECT_EQ(parsed->key_id, (MinisignKeyId{1, 2, 3, 4, 5, 6, 7, 8}));
        // The first and last of the 64 bytes together catch a field cut one byte off: starting
        // early would bring in the key id's 8.
        EXPECT_EQ(parsed->signature[0], 's');
        EXPECT_EQ(parsed->signature[63], 's');
        EXPECT_EQ(parsed->trusted_comment, "a\tb c");
        EXPECT_EQ(parsed->global_signature[63], 'g');
    }
    // "Ed" marks a legacy signature over the package bytes themselves, "ED" one over their hash.
    const auto legacy = parse_minisign_signature(signature_file("Ed"));
    ASSERT_TRUE(legacy.has_value());
    EXPECT_FALSE(legacy->prehashed());
}

TEST(ParseMinisignSignature, RefusesMalformedFilesWithTheirText) {
    const std::string encoding(minisign_invalid_encoding);
    const std::string algorithm(minisign_unsupported_algorithm);
    const std::string good_body = bytes_line("ED", 74, 's');
    const std::string good_global = encode_base64(std::string(64, 'g'));
    // Body lengths one below and one above the right one are refused, so the size must match
    // exactly, not just suffice. The trusted comment's prefix must match in case, in its blank
    // after the colon and at the very start of the line. In the last row, dropping one character
    // from the 88 of the global signature leaves 85 symbols before the padding, which no base64
    // text can have.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", encoding},
        {"untrusted comment: only\n", encoding},
        {"untrusted comment\n" + good_body + "\ntrusted comment: x\n", encoding},    // three lines
        {"untrusted comment\n" + good_body + "\ntrusted comment: x\n\n", encoding},  // empty fourth line
        {"untrusted comment\nnot base64!\ntrusted comment: x\n" + good_global + "\n", encoding},
        {signature_file("ED", 73), encoding},
        {signature_file("ED", 75), encoding},
        {signature_file("Ex"), algorithm},
        {signature_file("ed"), algorithm},
        {signature_file("Rd"), algorithm},
        {signature_file("ED", 74, "trusted comment:x"), encoding},
        {signature_file("ED", 74, "Trusted comment: x"), encoding},
        {signature_file("ED", 74, " trusted comment: x"), encoding},
        {signature_file("ED", 74, "trusted comment: x", 63), encoding},
        {signature_file("ED", 74, "trusted comment: x", 65), encoding},
        {"untrusted comment\n" + good_body + "\ntrusted comment: x\n" + good_global.substr(1) + "\n",
         encoding},
    };
    for (const auto& [text, error] : cases) {
        const auto parsed = parse_minisign_signature(text);
        // A failed assertion ends the test at that row, because error() may not be read from a
        // result that holds a value.
        ASSERT_FALSE(parsed.has_value()) << ::testing::PrintToString(text);
        EXPECT_EQ(parsed.error(), error) << ::testing::PrintToString(text);
    }
}

TEST(ParseMinisignPublicKey, ReadsBothAlgorithmSpellingsAndLineEndings) {
    // Unlike in a signature, the two spellings make no difference here: a key with either one is
    // accepted.
    for (std::string_view algorithm : {"Ed", "ED"}) {
        // The empty ending runs the comment and the key together, leaving the parser no second
        // line to read.
        for (std::string_view eol : {"\n", "\r\n", ""}) {
            const auto parsed = parse_minisign_public_key(key_file(algorithm, 42, eol));
            if (eol.empty()) {  // one line only
                ASSERT_FALSE(parsed.has_value());
                continue;
            }
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            EXPECT_EQ(parsed->key_id, (MinisignKeyId{1, 2, 3, 4, 5, 6, 7, 8}));
            EXPECT_EQ(parsed->key[0], 'k');
            EXPECT_EQ(parsed->key[31], 'k');
        }
    }
    // The last line needs no line ending.
    EXPECT_TRUE(parse_minisign_public_key("comment\n" + bytes_line("Ed", 42, 'k')).has_value());
}

TEST(ParseMinisignPublicKey, RefusesMalformedFilesWithTheirText) {
    const std::string encoding(minisign_invalid_encoding);
    const std::string algorithm(minisign_unsupported_algorithm);
    // A key of the wrong length is answered with the algorithm error, whereas a signature body of
    // the wrong length gets the encoding error. Only a missing second line or text that is not
    // base64 counts as bad encoding here, so the empty line, which decodes to zero bytes, falls
    // under the algorithm error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", encoding},
        {"untrusted comment: only one line\n", encoding},
        {"untrusted comment\nRWQ#\n", encoding},
        {key_file("Ed", 41), algorithm},
        {key_file("Ed", 43), algorithm},
        {key_file("Ex"), algorithm},
        {key_file("ed"), algorithm},
        {"untrusted comment\n\n", algorithm},  // an empty second line decodes to nothing
    };
    for (const auto& [text, error] : cases) {
        const auto parsed = parse_minisign_public_key(text);
        ASSERT_FALSE(parsed.has_value()) << ::testing::PrintToString(text);
        EXPECT_EQ(parsed.error(), error) << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace quorvane::updates
