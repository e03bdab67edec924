// The Debian minisign command as the independent other side: keys made by
// either tool sign with the other, and each side's signatures verify on the
// other side, prehashed and legacy.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cheap_kdf_limits.hpp"
#include "command_runner.hpp"
#include "release/key_pair.hpp"
#include "release/public_key_file.hpp"
#include "release/release_steps.hpp"
#include "scratch_folder.hpp"
#include "updates/signature/base64.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::release {
namespace {

using testing::CommandResult;
using testing::ScratchFolder;

// Runs the minisign command in a scratch folder beside the release tool's own functions and
// compares what each makes of the other's files. In one direction minisign generates the key,
// load_secret_key reads it and sign_release_package signs; in the other create_key_pair_files
// makes the key and minisign signs. Either way the result goes through both `minisign -V` and the
// client's verifier. Key files must exist in the folder before a signing step, and commands name
// files relative to that folder.
constexpr const char* package_name = "Quorvane_0.2.0_x64-setup.exe";
// The newline and the two bytes that cannot occur in UTF-8 make the content binary, so handling it
// as text on either side could show up as a failed signature.
const std::string package_content = "MZ installer bytes\n\xff\xfe the rest";

// `input` is what the command reads on standard input, such as password lines. `arguments` is
// taken by value, so putting the program in front changes this function's copy alone.
CommandResult minisign(const ScratchFolder& folder, std::vector<std::string> arguments,
                       const std::string& input = {}) {
    arguments.insert(arguments.begin(), QUORVANE_MINISIGN);
    return testing::run_command(arguments, input, folder.path());
}

// The braces pick the iterator-pair constructor, because iterators do not convert to bytes. Each
// char becomes its unsigned value, so `\xff` is 255.
std::vector<std::uint8_t> package_bytes() { return {package_content.begin(), package_content.end()}; }

// The closure keeps its own copy of the password, so it stays valid after this function returns.
PasswordSource password_is(std::string password) {
    return [password] { return std::expected<std::string, std::string>(password); };
}

// ADD_FAILURE records the failure without stopping, so an error must still be returned for the
// loader to go on with.
const PasswordSource unexpected_password_question = [] {
    ADD_FAILURE() << "asked for the password of an unencrypted key";
    return std::expected<std::string, std::string>(std::unexpected("none"));
};

// The two algorithm bytes of a signature file's second line.
std::string algorithm_of(const std::string& signature_file) {
    // The second line runs from just after the first newline up to the next one. With newlines at
    // 30 and 131, `start` is 31 and 100 characters are decoded.
    const auto start = signature_file.find('\n') + 1;
    auto bytes =
        updates::decode_base64(signature_file.substr(start, signature_file.find('\n', start) - start));
    // ASSERT would not compile in a function that returns a value, so a failed decode is recorded
    // and gives an empty string, which matches neither "ED" nor "Ed".
    EXPECT_TRUE(bytes.has_value());
    return bytes ? std::string(bytes->begin(), bytes->begin() + 2) : std::string();
}

// Version and timestamp are fixed, so requests differ in package and algorithm alone.
SignRequest sign_request(const std::filesystem::path& package, SignatureAlgorithm algorithm) {
    SignRequest request;
    request.package_path = package;
    request.version = "0.2.0";
    request.algorithm = algorithm;
    request.timestamp = 1700000000;
    return request;
}

// Signs with a key read from a minisign key file, then checks the result with
// `minisign -V` and with the client's verifier.
void expect_our_signature_verifies_everywhere(const ScratchFolder& folder, const KeyPair& key,
                                              SignatureAlgorithm algorithm) {
    const auto package = folder.write(package_name, package_content);
    auto signed_package = sign_release_package(key, sign_request(package, algorithm));
    ASSERT_TRUE(signed_package.has_value()) << signed_package.error();
    const bool prehashed = algorithm == SignatureAlgorithm::Prehashed;
    // Signing writes the `.minisig` next to the package. Its algorithm bytes differ only in the
    // case of the second letter, so the comparison must be exact.
    EXPECT_EQ(algorithm_of(folder.read(std::string(package_name) + ".minisig")), prehashed ? "ED" : "Ed");

    const std::string sig = std::string(package_name) + ".minisig";
    // `minisign.pub` has to be in the folder already; the calling tests create it with `minisign
    // -G`.
    const auto verified = minisign(folder, {"-V", "-p", "minisign.pub", "-m", package_name, "-x", sig});
    EXPECT_EQ(verified.exit_status, 0) << verified.standard_error;
    EXPECT_NE(verified.standard_output.find("Trusted comment: " + signed_package->trusted_comment),
              std::string::npos)
        << verified.standard_output;
    // -H demands a prehashed signature, which tells the two forms apart.
    const auto demanding_prehash =
        minisign(folder, {"-V", "-H", "-p", "minisign.pub", "-m", package_name, "-x", sig});
    // One comparison covers both forms: a prehashed signature must pass with -H, and a legacy one
    // must be turned down.
    EXPECT_EQ(demanding_prehash.exit_status == 0, prehashed) << demanding_prehash.standard_error;

    // The verifier takes the public key in its setting form, so the text of the `.pub` file is
    // converted first.
    auto public_key = public_key_setting_from_file_text(folder.read("minisign.pub"));
    ASSERT_TRUE(public_key.has_value()) << public_key.error();
    auto accepted =
        updates::verify_update_signature(package_bytes(), signed_package->signature_text, *public_key);
    EXPECT_TRUE(accepted.has_value()) << accepted.error().text;
}

// GoogleTest builds a new fixture for every case, so the keys and signatures of one algorithm are
// not seen by the other.
class MinisignKeysSignedByUs : public ::testing::TestWithParam<SignatureAlgorithm> {
protected:
    ScratchFolder folder;
};

TEST_P(MinisignKeysSignedByUs, UnencryptedKey) {
    // -W makes a key without a password, so loading it must not ask for one; the password source
    // below fails the test if it is called.
    const auto made = minisign(folder, {"-G", "-W", "-p", "minisign.pub", "-s", "minisign.key"});
    ASSERT_EQ(made.exit_status, 0) << made.standard_error;
    auto key = load_secret_key(folder / "minisign.key", unexpected_password_question);
    ASSERT_TRUE(key.has_value()) << key.error();
    expect_our_signature_verifies_everywhere(folder, *key, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, MinisignKeysSignedByUs,
                         ::testing::Values(SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy),
                         [](const auto& info) {
                             return std::string(info.param == SignatureAlgorithm::Prehashed ? "prehashed"
                                                                                            : "legacy");
                         });

// minisign encrypts with its full scrypt cost (1 GiB, a few seconds), so one
// case covers the password-protected direction.
TEST(MinisignEncryptedKey, SignsWithThePasswordGivenToMinisign) {
    ScratchFolder folder;
    // The password is given twice because minisign asks for it again when it makes a key.
    const auto made =
        minisign(folder, {"-G", "-p", "minisign.pub", "-s", "minisign.key"}, "pass phrase\npass phrase\n");
    ASSERT_EQ(made.exit_status, 0) << made.standard_error;
    auto key = load_secret_key(folder / "minisign.key", password_is("pass phrase"));
    ASSERT_TRUE(key.has_value()) << key.error();
    expect_our_signature_verifies_everywhere(folder, *key, SignatureAlgorithm::Prehashed);
}

// An unset `password` stands for an unencrypted key, which also changes the arguments and the
// input minisign gets.
struct OurKeyCase {
    const char* name;
    std::optional<std::string> password;
    bool legacy;
};
void PrintTo(const OurKeyCase& value, std::ostream* out) { *out << value.name; }

class OurKeysSignedByMinisign : public ::testing::TestWithParam<OurKeyCase> {
protected:
    ScratchFolder folder;
};

TEST_P(OurKeysSignedByMinisign, ClientAndMinisignAccept) {
    const auto& param = GetParam();
    KeygenRequest request;
    request.secret_key_path = folder / "ours.key";
    request.public_key_path = folder / "ours.pub";
    request.password = param.password;
    // The cost limits are stored in the key file and minisign uses them to open it, so low limits
    // keep the encrypted cases quick on both sides.
    request.limits = cheap_kdf_limits();
    auto setting = create_key_pair_files(request);
    ASSERT_TRUE(setting.has_value()) << setting.error();
    folder.write(package_name, package_content);

    // -x gives the signature a name of its own, so it cannot be taken for a file the release tool
    // wrote.
    std::vector<std::string> arguments{"-S",         "-s", "ours.key",           "-m",
                                       package_name, "-x", "by-minisign.minisig"};
    // An unencrypted key needs -W when signing too, and -l asks for the legacy form instead of the
    // prehashed default.
    if (!param.password) arguments.push_back("-W");
    if (param.legacy) arguments.push_back("-l");
    // Without a password this comes to a single newline.
    const auto signed_by_minisign = minisign(folder, arguments, param.password.value_or("") + "\n");
    ASSERT_EQ(signed_by_minisign.exit_status, 0) << signed_by_minisign.standard_error;
    const std::string signature_file = folder.read("by-minisign.minisig");
    EXPECT_EQ(algorithm_of(signature_file), param.legacy ? "Ed" : "ED");

    auto signature_text = signature_text_from_file_text(signature_file);
    ASSERT_TRUE(signature_text.has_value()) << signature_text.error();
    // `*setting` is the text create_key_pair_files returned, so this checks the returned key,
    // while the `minisign -V` below checks the one written to `ours.pub`.
    auto accepted = updates::verify_update_signature(package_bytes(), *signature_text, *setting);
    EXPECT_TRUE(accepted.has_value()) << accepted.error().text;

    const auto verified =
        minisign(folder, {"-V", "-p", "ours.pub", "-m", package_name, "-x", "by-minisign.minisig"});
    EXPECT_EQ(verified.exit_status, 0) << verified.standard_error;

    std::vector<std::uint8_t> tampered = package_bytes();
    // Flips the lowest bit of the last byte, turning "t" (0x74) into "u" (0x75). The length and
    // the key stay the same, so the refusal is about content.
    tampered.back() ^= 0x01;
    auto refused = updates::verify_update_signature(tampered, *signature_text, *setting);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "The signature verification failed");
}

// The four rows pair each kind of key with each algorithm.
INSTANTIATE_TEST_SUITE_P(KeysAndAlgorithms, OurKeysSignedByMinisign,
                         ::testing::Values(OurKeyCase{"plain_prehashed", std::nullopt, false},
                                           OurKeyCase{"plain_legacy", std::nullopt, true},
                                           OurKeyCase{"encrypted_prehashed", "pass phrase", false},
                                           OurKeyCase{"encrypted_legacy", "pass phrase", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MinisignWithOurKey, RefusesTheWrongPassword) {
    ScratchFolder folder;
    KeygenRequest request;
    request.secret_key_path = folder / "ours.key";
    request.public_key_path = folder / "ours.pub";
    request.password = "the right one";
    request.limits = cheap_kdf_limits();
    // The key is made with a valid password first, so the failure below can be put down to the
    // password typed.
    ASSERT_TRUE(create_key_pair_files(request).has_value());
    folder.write(package_name, package_content);
    // Proves the sealing is minisign's own: its checksum check must fail too.
    const auto refused = minisign(folder, {"-S", "-s", "ours.key", "-m", package_name}, "the wrong one\n");
    EXPECT_NE(refused.exit_status, 0);
    // With no -x, minisign would write to the package name plus `.minisig`, so that is the path to
    // look for.
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string(package_name) + ".minisig")));
}

}  // namespace
}  // namespace quorvane::release
