// keygen -> sign -> the client's verifier, through the files the release
// tool writes, and each way the chain must break.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cheap_kdf_limits.hpp"
#include "release/key_pair.hpp"
#include "release/public_key_file.hpp"
#include "release/release_steps.hpp"
#include "scratch_folder.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::release {
namespace {

using testing::ScratchFolder;

// Makes key files in a scratch folder, loads the secret key back, signs a small package and gives
// the result to the client's verifier. The request helpers fix the timestamp and use low
// key-derivation limits, so trusted comments can be predicted and encrypted keys open quickly.
// make_key_files comes first where a test needs keys on disk; tests about signing alone use
// generate_key_pair and skip the files. The failure tests check the message and also that no
// output file was left behind.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Files of a key pair made by create_key_pair_files in a scratch folder.
struct KeyFiles {
    std::filesystem::path secret;
    std::filesystem::path public_key;
    // The public key in the form the verifier takes, as create_key_pair_files returned it; empty
    // if that call failed.
    std::string setting;
};

// An unset password asks for an unencrypted key. An empty string is something else, a password
// that is refused, as RefusesAnEmptyPassword shows.
KeygenRequest keygen_request(std::filesystem::path secret, std::filesystem::path public_key,
                             std::optional<std::string> password) {
    KeygenRequest request;
    request.secret_key_path = std::move(secret);
    request.public_key_path = std::move(public_key);
    request.password = std::move(password);
    request.limits = cheap_kdf_limits();
    return request;
}

// The fixed timestamp is what lets TrustedCommentNamesTheFileAndTheRelease compare whole comments.
SignRequest sign_request(std::filesystem::path package, std::string version,
                         SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed) {
    SignRequest request;
    request.package_path = std::move(package);
    request.version = std::move(version);
    request.algorithm = algorithm;
    request.timestamp = 1700000000;
    return request;
}

// The public key file takes the secret key's name plus `.pub`, so "release.key" gives
// "release.key.pub".
KeyFiles make_key_files(const ScratchFolder& folder, std::string_view name,
                        std::optional<std::string> password) {
    KeyFiles files{folder / name, folder / (std::string(name) + ".pub"), {}};
    auto setting = create_key_pair_files(keygen_request(files.secret, files.public_key, std::move(password)));
    // The text after `<<` is evaluated only when the check fails, so error() is not called on a
    // result that holds a value.
    EXPECT_TRUE(setting.has_value()) << setting.error();
    files.setting = setting.value_or("");
    return files;
}

PasswordSource password_is(std::string password) {
    return [password] { return std::expected<std::string, std::string>(password); };
}

// Takes the place of a password for unencrypted keys: a call marks the test as failed, and the
// returned error then makes the load fail too.
PasswordSource no_password_expected() {
    return [] {
        ADD_FAILURE() << "asked for a password of an unencrypted key";
        return std::expected<std::string, std::string>(std::unexpected("none"));
    };
}

// `password` decides both how the key is made and which password source the load gets.
struct RoundTripCase {
    const char* name;
    std::optional<std::string> password;
    SignatureAlgorithm algorithm;
};
void PrintTo(const RoundTripCase& value, std::ostream* out) { *out << value.name; }

class SignRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    ScratchFolder folder;
};

TEST_P(SignRoundTrip, ClientAcceptsThePackageAndNothingElse) {
    const auto& param = GetParam();
    // The key is written and then read back rather than kept in memory, so the key file format is
    // part of the round trip.
    const KeyFiles keys = make_key_files(folder, "release.key", param.password);
    auto key =
        load_secret_key(keys.secret, param.password ? password_is(*param.password) : no_password_expected());
    ASSERT_TRUE(key.has_value()) << key.error();

    const std::string package = "MZ pretend installer \x01\x02\x03";
    const auto package_path = folder.write("Quorvane_0.2.0_x64-setup.exe", package);
    auto signed_package = sign_release_package(*key, sign_request(package_path, "0.2.0", param.algorithm));
    ASSERT_TRUE(signed_package.has_value()) << signed_package.error();

    // What the manifest carries is what was written next to the package.
    const std::string signature_text = folder.read("Quorvane_0.2.0_x64-setup.exe.sig");
    // The `.sig` file holds the same text plus one final newline, which is not part of the text
    // handed to the verifier.
    EXPECT_EQ(signature_text, signed_package->signature_text + "\n");
    EXPECT_TRUE(folder.read("Quorvane_0.2.0_x64-setup.exe.minisig").starts_with("untrusted comment: "));

    auto accepted =
        updates::verify_update_signature(bytes_of(package), signed_package->signature_text, keys.setting);
    EXPECT_TRUE(accepted.has_value()) << accepted.error().text;

    std::string tampered = package;
    // Index 5 is the first "e" of "pretend"; flipping 0x20 makes it "E", a change of one bit that
    // keeps the length.
    tampered[5] ^= 0x20;
    auto refused =
        updates::verify_update_signature(bytes_of(tampered), signed_package->signature_text, keys.setting);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "The signature verification failed");

    // Package and signature are both intact here, so the mismatch is in the key and has its own
    // message.
    const KeyPair stranger = generate_key_pair();
    auto foreign = updates::verify_update_signature(bytes_of(package), signed_package->signature_text,
                                                    public_key_setting_text(stranger.public_part()));
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().text, "The signature was created with a different key than the one provided");
}

// Covers both algorithms with and without a password.
INSTANTIATE_TEST_SUITE_P(
    KeysAndAlgorithms, SignRoundTrip,
    ::testing::Values(RoundTripCase{"encrypted_prehashed", "s3cret pass", SignatureAlgorithm::Prehashed},
                      RoundTripCase{"encrypted_legacy", "s3cret pass", SignatureAlgorithm::Legacy},
                      RoundTripCase{"plain_prehashed", std::nullopt, SignatureAlgorithm::Prehashed},
                      RoundTripCase{"plain_legacy", std::nullopt, SignatureAlgorithm::Legacy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignRelease, TrustedCommentNamesTheFileAndTheRelease) {
    ScratchFolder folder;
    const KeyPair key = generate_key_pair();
    const auto package = folder.write("Quorvane_0.2.0.zip", "PK\x03\x04 body");
    // The words shared by all three cases, tab-separated and in this order. The version keeps its
    // pre-release and build parts.
    const std::string words =
        "timestamp:1700000000\tfile:Quorvane_0.2.0.zip\tproduct:ru.quorvane.desktop"
        "\tplatform:windows-x86_64-nsis\tversion:0.2.0-rc.1+build.7";
    struct Case {
        SignatureAlgorithm algorithm;
        std::optional<std::string> from;
        std::string expected;
    };
    // A prehashed signature adds "hashed" at the end, a legacy one adds nothing, and a delta's
    // "from" goes before "hashed" with its own leading "v" dropped.
    for (const Case& c : {Case{SignatureAlgorithm::Prehashed, std::nullopt, words + "\thashed"},
                          Case{SignatureAlgorithm::Legacy, std::nullopt, words},
                          Case{SignatureAlgorithm::Prehashed, "v0.1.0", words + "\tfrom:0.1.0\thashed"}}) {
        const auto& expected = c.expected;
        // A leading "v" is dropped, as the client drops it.
        SignRequest request = sign_request(package, "v0.2.0-rc.1+build.7", c.algorithm);
        request.from_version = c.from;
        auto signed_package = sign_release_package(key, request);
        ASSERT_TRUE(signed_package.has_value()) << signed_package.error();
        EXPECT_EQ(signed_package->trusted_comment, expected);
        // The same package is signed on every pass, so the file must have been rewritten. The
        // newline at the end of the search keeps the legacy text from matching as the mere
        // beginning of a longer comment.
        EXPECT_NE(folder.read("Quorvane_0.2.0.zip.minisig")
                      .find(std::string("trusted comment: ") + expected + "\n"),
                  std::string::npos);
    }
}

TEST(SignRelease, WrongPasswordIsAClearFailure) {
    ScratchFolder folder;
    const KeyFiles keys = make_key_files(folder, "release.key", "the right one");
    auto key = load_secret_key(keys.secret, password_is("the wrong one"));
    ASSERT_FALSE(key.has_value());
    // The message starts with the key's path, so the user can see which file did not open.
    EXPECT_EQ(key.error(), keys.secret.string() + ": wrong password for the secret key");
}

TEST(SignRelease, RefusesMissingPackageAndBadVersionWithoutWritingAnything) {
    ScratchFolder folder;
    const KeyPair key = generate_key_pair();
    // The version is valid here, so the missing file is the reason for the refusal.
    auto missing = sign_release_package(key, sign_request(folder / "absent.exe", "0.2.0"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("absent.exe: No such file or directory"), std::string::npos)
        << missing.error();

    const auto package = folder.write("setup.exe", "MZ");
    // Too few parts, a word, too many parts, and a leading zero, which semantic versioning forbids
    // in a number.
    for (const char* version : {"0.2", "latest", "1.0.0.0", "01.2.3", ""}) {
        auto refused = sign_release_package(key, sign_request(package, version));
        ASSERT_FALSE(refused.has_value()) << version;
        EXPECT_NE(refused.error().find("is not a semantic version"), std::string::npos) << refused.error();
    }
    // The package itself exists by now, so the version check alone has to keep these files from
    // being written.
    EXPECT_FALSE(std::filesystem::exists(folder / "setup.exe.sig"));
    EXPECT_FALSE(std::filesystem::exists(folder / "setup.exe.minisig"));
}

TEST(Keygen, SecretKeyIsPrivateAndNeverOverwrittenUnasked) {
    ScratchFolder folder;
    const KeyFiles keys = make_key_files(folder, "release.key", std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(keys.secret.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 lets the owner read and
    // write, and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(keys.setting.size(), 152u);

    const std::string before = folder.read("release.key");
    // The secret key's path is taken but the public one is new. The refusal has to come before
    // either file is written, so `other.pub` must not appear.
    KeygenRequest again = keygen_request(keys.secret, folder / "other.pub", std::nullopt);
    auto refused = create_key_pair_files(again);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("already exists"), std::string::npos) << refused.error();
    EXPECT_EQ(folder.read("release.key"), before);
    EXPECT_FALSE(std::filesystem::exists(folder / "other.pub"));

    // The same request goes through once overwriting is asked for. The new key is random, so the
    // file's content must differ from `before`.
    again.overwrite = true;
    auto replaced = create_key_pair_files(again);
    ASSERT_TRUE(replaced.has_value()) << replaced.error();
    EXPECT_NE(folder.read("release.key"), before);
    // Checked again because replacing a file could leave it with other permissions than creating
    // it did.
    ASSERT_EQ(::stat(keys.secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST(Keygen, RefusesAnEmptyPassword) {
    ScratchFolder folder;
    // std::string() makes the optional hold an empty password; std::nullopt would have asked for
    // an unencrypted key and succeeded.
    auto refused = create_key_pair_files(keygen_request(folder / "k", folder / "k.pub", std::string()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("empty password"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "k"));
}

}  // namespace
}  // namespace quorvane::release
