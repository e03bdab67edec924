/*
 * Checks decode_base64 in two ways. A table fixes the exact bytes or the exact error text for
 * chosen inputs, so rewording a message or changing which error wins breaks a row. A round trip
 * then compares the decoder with libsodium's encoder on random bytes.
 */
#include "updates/signature/base64.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_files.hpp"

namespace quorvane::updates {
namespace {

struct Base64Case {
    std::string input;
    // The decoded bytes when valid is true, otherwise the whole error message.
    std::string decoded_or_error;
    bool valid;
};

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(DecodeBase64, AnswersEachInputWithItsBytesOrItsOneError) {
    // Symbols are reported as decimal byte values with offsets from 0. Several rows break two
    // rules and so fix which error wins: "#QQ" also lacks padding, yet the symbol is named.
    // "QUJDR===" has five symbols before its padding, one too many for a group, and the length
    // reported is the full 8. In "QR==" the R stands for 17, binary 010001; one byte uses only its
    // top two bits, so the low four must be zero, as they are in "QQ==".
    const std::vector<Base64Case> cases = {
        {"", "", true},
        {"QQ==", "A", true},
        {"QUI=", "AB", true},
        {"QUJD", "ABC", true},
        {"QUJDRA==", "ABCD", true},
        {"+/+/", "\xFB\xFF\xBF", true},
        {"AAAA", std::string(3, '\0'), true},
        // a byte outside the alphabet, the first one from the left
        {"#", "Invalid symbol 35, offset 0.", false},
        {"#QQ", "Invalid symbol 35, offset 0.", false},
        {"QU#D", "Invalid symbol 35, offset 2.", false},
        {"QU#D#", "Invalid symbol 35, offset 2.", false},
        {"QUJD\n", "Invalid symbol 10, offset 4.", false},
        {" QUJD", "Invalid symbol 32, offset 0.", false},
        {"-_-_", "Invalid symbol 45, offset 0.", false},
        {"QUJ\xC3\xA9", "Invalid symbol 195, offset 3.", false},
        {std::string("QU\0D", 4), "Invalid symbol 0, offset 2.", false},
        // "=" that is not trailing padding
        {"QQ=A", "Invalid symbol 61, offset 2.", false},
        {"QQ==QUJD", "Invalid symbol 61, offset 2.", false},
        {"=QUJ", "Invalid symbol 61, offset 0.", false},
        {"QQ==\n", "Invalid symbol 61, offset 2.", false},
        // a single symbol in the last group
        {"A", "Invalid input length: 1", false},
        {"QUJDR", "Invalid input length: 5", false},
        {"QUJDR===", "Invalid input length: 8", false},
        {"A=", "Invalid input length: 2", false},
        // wrong amount of padding
        {"QQ", "Invalid padding", false},
        {"QQ=", "Invalid padding", false},
        {"QQ===", "Invalid padding", false},
        {"QUI", "Invalid padding", false},
        {"QUI==", "Invalid padding", false},
        {"QUJD=", "Invalid padding", false},
        {"QUJD====", "Invalid padding", false},
        {"=", "Invalid padding", false},
        {"====", "Invalid padding", false},
        // bits beyond the encoded bytes
        {"QR==", "Invalid last symbol 82, offset 1.", false},
        {"QUJ=", "Invalid last symbol 74, offset 2.", false},
        {"QUJDRB==", "Invalid last symbol 66, offset 5.", false},
        {"//==", "Invalid last symbol 47, offset 1.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        const auto result = decode_base64(c.input);
        if (c.valid) {
            // This must stop the test, because the next line reads the value. The streamed error()
            // is evaluated only on failure, when there is an error to read.
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(as_text(*result), c.decoded_or_error);
        } else {
            ASSERT_FALSE(result.has_value()) << as_text(*result);
            EXPECT_EQ(result.error(), c.decoded_or_error);
        }
    }
}

TEST(DecodeBase64, ReversesAStandardEncoderForEveryTailLength) {
    // Lengths 0 to 70 go through all three remainders by 3 many times, so no padding, "=" and "=="
    // all occur.
    for (std::size_t length = 0; length <= 70; ++length) {
        const auto bytes = testing::random_bytes(length);
        const std::string text = testing::encode_base64(bytes);
        const auto decoded = decode_base64(text);
        ASSERT_TRUE(decoded.has_value()) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

}  // namespace
}  // namespace quorvane::updates
