/*
 * Runs verify_update_signature and parse_update_signature on signatures made by the real minisign
 * command. The suite makes two signers, one random package and its two signatures once, and the
 * tests share them. Signature and key are passed as base64 of the whole file text, so a test that
 * alters a file changes the plain text first and encodes it afterwards. Refusals are checked by
 * both their kind and their exact text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_files.hpp"
#include "updates/signature/base64.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::updates {
namespace {

using testing::encode_base64;

// Expects text with plain newlines; a carriage return already there would be doubled.
std::string with_crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Replaces the trusted comment line's text, keeping everything else.
std::string with_trusted_comment(std::string text, std::string_view comment) {
    // The search starts at the first newline because "untrusted comment: " itself contains
    // "trusted comment: " and would match on line one. The text must have such a line, or
    // replace() throws.
    const auto start = text.find("trusted comment: ", text.find('\n'));
    const auto end = text.find('\n', start);
    return text.replace(start, end - start, "trusted comment: " + std::string(comment));
}

class VerifyUpdateSignature : public ::testing::Test {
protected:
    // Runs once for the suite, so the minisign command is not started anew for each test. The
    // tests treat what is made here as read-only and change copies, since any edit would reach the
    // tests that run later.
    static void SetUpTestSuite() {
        signer = std::make_unique<testing::MinisignSigner>();
        other_signer = std::make_unique<testing::MinisignSigner>();
        package = testing::random_bytes(100'000);
        prehashed = signer->sign(package, true);
        legacy = signer->sign(package, false);
    }
    // Dropping the signers here removes their temporary folders at the end of the suite instead of
    // during static destruction.
    static void TearDownTestSuite() {
        signer.reset();
        other_signer.reset();
    }

    // A failed ASSERT leaves only this helper, so the calling test goes on to its next check.
    static void expect_error(const std::expected<void, UpdateError>& result, UpdateErrorKind kind,
                             const std::string& text) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, kind);
        EXPECT_EQ(result.error().text, text);
    }

    // These are static because GoogleTest builds a new fixture object for each test, while
    // SetUpTestSuite has no object at all.
    static inline std::unique_ptr<testing::MinisignSigner> signer;
    static inline std::unique_ptr<testing::MinisignSigner> other_signer;
    static inline std::vector<std::uint8_t> package;
    static inline std::string prehashed;
    static inline std::string legacy;
};

TEST_F(VerifyUpdateSignature, AcceptsPrehashedAndLegacySignaturesWithEitherLineEnding) {
    for (const std::string* signature : {&prehashed, &legacy}) {
        for (bool crlf : {false, true}) {
            // The line endings are changed inside the base64 layer: the decoder sees ordinary
            // base64, and the carriage returns reach only the minisign parser.
            const std::string sig = crlf ? with_crlf(*signature) : *signature;
            const std::string key = crlf ? with_crlf(signer->pubkey_file_text()) : signer->pubkey_file_text();
            const auto result = verify_update_signature(package, encode_base64(sig), encode_base64(key));
            EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().text) << "\n" << sig;
        }
    }
}

TEST_F(VerifyUpdateSignature, RefusesAPackageChangedInOneByte) {
    // The first, middle and last bytes, here 0, 50,000 and 99,999, show that both ends of the
    // package are covered.
    for (std::size_t at : {std::size_t{0}, package.size() / 2, package.size() - 1}) {
        auto changed = package;
        // Flipping the lowest bit is sure to change the byte, whatever random value it holds.
        changed[at] ^= 0x01;
        for (const std::string* signature : {&prehashed, &legacy}) {
            expect_error(verify_update_signature(changed, encode_base64(*signature), signer->pubkey_base64()),
                         UpdateErrorKind::Minisign, "The signature verification failed");
        }
    }
}

TEST_F(VerifyUpdateSignature, AcceptsTheEmptyPackageOnlyWithItsOwnSignature) {
    // An empty package is a legal input with a signature of its own, not an error by itself. The
    // check below shows that it does not pass with another package's signature.
    const std::vector<std::uint8_t> empty;
    EXPECT_TRUE(
        verify_update_signature(empty, encode_base64(signer->sign(empty, true)), signer->pubkey_base64()));
    expect_error(verify_update_signature(empty, encode_base64(prehashed), signer->pubkey_base64()),
                 UpdateErrorKind::Minisign, "The signature verification failed");
}

TEST_F(VerifyUpdateSignature, TakesAPrehashedSignaturesHashFromTheCallerWhenGiven) {
    const std::string sig = encode_base64(prehashed);
    const std::string key = signer->pubkey_base64();
    // The fourth argument is optional; the other tests leave it out and let the hash be worked out
    // from the package.
    EXPECT_TRUE(verify_update_signature(package, sig, key, package_hash(package)));
    // The hash given is what the signature is checked against: a hash of
    // other bytes fails even with the right package beside it.
    auto changed = package;
    changed[7] ^= 0x80;
    expect_error(verify_update_signature(package, sig, key, package_hash(changed)), UpdateErrorKind::Minisign,
                 "The signature verification failed");
    // A legacy signature covers the bytes themselves; a hash changes nothing.
    EXPECT_TRUE(verify_update_signature(package, encode_base64(legacy), key, package_hash(changed)));
}

// parse_update_signature takes no package, so a caller can learn which kind of signature it holds
// before there are any bytes to check.
TEST_F(VerifyUpdateSignature, TellsPrehashedSignaturesApart) {
    const std::string key = signer->pubkey_base64();
    const auto prehashed_read = parse_update_signature(encode_base64(prehashed), key);
    ASSERT_TRUE(prehashed_read);
    EXPECT_TRUE(prehashed_read->prehashed());
    const auto crlf_read = parse_update_signature(encode_base64(with_crlf(prehashed)), key);
    ASSERT_TRUE(crlf_read);
    EXPECT_TRUE(crlf_read->prehashed());
    const auto legacy_read = parse_update_signature(encode_base64(legacy), key);
    ASSERT_TRUE(legacy_read);
    EXPECT_FALSE(legacy_read->prehashed());
    // The inputs fail at different depths: nothing at all, text that is not base64, valid base64
    // of a text with too few lines, and a real signature file cut in half.
    for (const std::string& bad : {std::string(), std::string("#not base64"), encode_base64("ED\n"),
                                   encode_base64(prehashed.substr(0, prehashed.size() / 2))}) {
        EXPECT_FALSE(parse_update_signature(bad, key)) << bad;
    }
}

TEST_F(VerifyUpdateSignature, NamesAKeyMismatch) {
    // Package and signature belong together and only the key is foreign, so the answer must name
    // the key rather than give the general failure text.
    expect_error(verify_update_signature(package, encode_base64(prehashed), other_signer->pubkey_base64()),
                 UpdateErrorKind::Minisign,
                 "The signature was created with a different key than the one provided");
}

TEST_F(VerifyUpdateSignature, CoversTheTrustedCommentButNotTheUntrustedOne) {
    // The package's own signature still holds here. What fails is the global signature, which
    // covers that signature together with the trusted comment.
    const std::string tampered = with_trusted_comment(prehashed, "timestamp:1700000000\tfile:other");
    expect_error(verify_update_signature(package, encode_base64(tampered), signer->pubkey_base64()),
                 UpdateErrorKind::Minisign, "The signature verification failed");

    std::string relabelled = prehashed;
    // Only the first line is replaced, up to its newline. Neither signature covers it, so nobody
    // may rely on what it says.
    relabelled.replace(0, relabelled.find('\n'), "untrusted comment: anything at all");
    EXPECT_TRUE(verify_update_signature(package, encode_base64(relabelled), signer->pubkey_base64()));
}

TEST_F(VerifyUpdateSignature, ReportsEachLayerOfABadSignatureOrKey) {
    const std::string good_sig = encode_base64(prehashed);
    const std::string good_key = signer->pubkey_base64();
    // The bytes FF and FE never occur in UTF-8, but their base64 is valid, so this input passes
    // the first layer and fails at the text layer.
    const std::string not_utf8 = encode_base64(std::string("untrusted comment\n\xFF\xFE\n"));
    const std::string encoding = "Invalid encoding in minisign data";
    const std::string algorithm = "This signature algorithm is not supported by this implementation";

    // The first line of the signature with its algorithm bytes changed.
    std::string unknown_algorithm = prehashed;
    {
        // The start lands just past the first newline, on the base64 line that holds algorithm,
        // key id and signature.
        const auto start = unknown_algorithm.find('\n') + 1;
        const auto end = unknown_algorithm.find('\n', start);
        auto body = *decode_base64(unknown_algorithm.substr(start, end - start));
        // Only the second algorithm byte changes, turning "ED" into "EX". The length stays right,
        // so the refusal can only be about the algorithm.
        body[1] = 'X';
        unknown_algorithm.replace(start, end - start, encode_base64(body));
    }

    struct Case {
        std::string signature;
        std::string key;
        UpdateErrorKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"#", good_key, UpdateErrorKind::Base64, "Invalid symbol 35, offset 0."},
        {good_sig.substr(0, good_sig.size() - 1), good_key, UpdateErrorKind::Base64, "Invalid padding"},
        {good_sig.substr(0, 8) + "\n" + good_sig.substr(8), good_key, UpdateErrorKind::Base64,
         "Invalid symbol 10, offset 8."},
        {good_sig, "#", UpdateErrorKind::Base64, "Invalid symbol 35, offset 0."},
        {not_utf8, good_key, UpdateErrorKind::SignatureText,
         "The signature " + not_utf8 +
             " could not be decoded, please check if it is a valid base64 string. The signature must be the "
             "contents of the `.sig` file generated by the packaging tool, as a string."},
        {good_sig, not_utf8, UpdateErrorKind::SignatureText,
         "The signature " + not_utf8 +
             " could not be decoded, please check if it is a valid base64 string. The signature must be the "
             "contents of the `.sig` file generated by the packaging tool, as a string."},
        {encode_base64(std::string("only\ntwo lines\n")), good_key, UpdateErrorKind::Minisign, encoding},
        {encode_base64(unknown_algorithm), good_key, UpdateErrorKind::Minisign, algorithm},
        {encode_base64(std::string(prehashed).insert(prehashed.find('\n') + 1, "A")), good_key,
         UpdateErrorKind::Minisign, encoding},
        {good_sig, encode_base64(std::string("untrusted comment: key only\n")), UpdateErrorKind::Minisign,
         encoding},
        {good_sig, encode_base64(std::string("untrusted comment\nQUJD\n")), UpdateErrorKind::Minisign,
         algorithm},
        // The key is read before the signature.
        {"#", "QQ", UpdateErrorKind::Base64, "Invalid padding"},
    };
    for (const auto& c : cases) {
        // The trace shows at most 60 characters of each input, enough to tell the rows apart
        // without printing whole signatures; substr accepts shorter strings such as "#".
        SCOPED_TRACE("signature: " + c.signature.substr(0, 60) + " key: " + c.key.substr(0, 60));
        expect_error(verify_update_signature(package, c.signature, c.key), c.kind, c.text);
    }
}

}  // namespace
}  // namespace quorvane::updates
