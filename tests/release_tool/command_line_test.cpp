// The release tool as a maker runs it: three commands cut a signed release,
// and mistakes end with a message that says what is wrong.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cheap_kdf_limits.hpp"
#include "command_runner.hpp"
#include "release/public_key_file.hpp"
#include "release/release_steps.hpp"
#include "scratch_folder.hpp"
#include "updates/check/manifest_freshness.hpp"
#include "updates/check/manifest_signature.hpp"
#include "updates/check/rfc3339.hpp"
#include "updates/check/update_manifest.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::release {
namespace {

using testing::CommandResult;
using testing::ScratchFolder;

// Runs the built release tool as a separate program in a scratch folder and judges it by exit
// status, its two output streams and the files it leaves. The tests chain commands through that
// folder: keygen writes release.key and release.key.pub, sign puts .sig and .minisig files beside
// a package, and manifest reads such a signature to write latest.json with a signature of its own.
// The results then go to the client's updates:: functions, which holds tool and client to one
// format. Later commands need the earlier files, so a setup command that fails ends its test.
// ReleaseToolMistake reuses the fixture for refused command lines.
class ReleaseToolCommand : public ::testing::Test {
protected:
    // The program path goes in front as argv[0], and `arguments` is taken by value so that the
    // insert touches only a copy. The child runs with the scratch folder as its working folder, so
    // plain names such as "release.key" resolve there. Without `input` the standard input is
    // empty, and a command that wants a password gets none.
    CommandResult tool(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.begin(), QUORVANE_RELEASE_TOOL);
        return testing::run_command(arguments, input, folder.path());
    }

    // googletest builds a new fixture object for each test, so no test can lean on files written
    // through another test's `folder`.
    ScratchFolder folder;
    // The hex escape \x04 ends at the blank. A hex digit in its place would be read as part of the
    // escape and change the bytes.
    const std::string package = "PK\x03\x04 release archive";
};

TEST_F(ReleaseToolCommand, ThreeCommandsCutAReleaseTheClientAccepts) {
    const auto keygen = tool({"keygen", "--unencrypted", "-s", "release.key"});
    ASSERT_EQ(keygen.exit_status, 0) << keygen.standard_error;
    // Standard output must be the key on one line and nothing else. If the newline were missing,
    // find would give npos, substr would take the whole output, and the next check would fail for
    // want of the "\n".
    const std::string public_key_text = keygen.standard_output.substr(0, keygen.standard_output.find('\n'));
    EXPECT_EQ(keygen.standard_output, public_key_text + "\n");
    // The setting is the base64 of the whole 114-byte public key file: 114 / 3 * 4 = 152
    // characters, with no padding.
    EXPECT_EQ(public_key_text.size(), 152u);
    struct stat info {};
    // The mode below means something only once stat has filled `info`, so a failure here ends the
    // test.
    ASSERT_EQ(::stat((folder / "release.key").c_str(), &info), 0);
    // The mask 0777 drops the file type bits that st_mode also holds. What is left must be read
    // and write for the owner alone, since this key is stored unencrypted.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_TRUE(std::filesystem::exists(folder / "release.key.pub"));

    folder.write("Quorvane_0.2.0.zip", package);
    // Signing writes Quorvane_0.2.0.zip.sig and Quorvane_0.2.0.zip.minisig. The manifest command
    // takes the first, and the verify loop further down tries both.
    const auto sign = tool({"sign", "-s", "release.key", "--version", "0.2.0", "Quorvane_0.2.0.zip"});
    ASSERT_EQ(sign.exit_status, 0) << sign.standard_error;

    // The package itself is not an argument here, only its URL and signature file. With -o
    // latest.json the manifest's own signature lands in latest.json.minisig.
    const auto manifest = tool({"manifest", "-s", "release.key", "--version", "0.2.0", "--url",
                                "https://quorvane.ru/downloads/desktop/Quorvane_0.2.0.zip", "--signature",
                                "Quorvane_0.2.0.zip.sig", "--notes", "Первый выпуск", "-o", "latest.json"});
    ASSERT_EQ(manifest.exit_status, 0) << manifest.standard_error;

    // The manifest is signed with the packages' key and fresh for 30 days.
    const std::string manifest_text = folder.read("latest.json");
    // The check uses the exact text read from disk, not the parsed JSON written out again, because
    // a signature covers bytes and any change of spacing or key order would break it.
    auto signed_by_key = updates::verify_manifest_signature(manifest_text, folder.read("latest.json.minisig"),
                                                            public_key_text);
    // googletest evaluates what follows << only when the check fails, so error() is not called on
    // a result that holds a value. The same pattern is used throughout these tests.
    EXPECT_TRUE(signed_by_key.has_value()) << signed_by_key.error().text;
    const auto json = nlohmann::json::parse(manifest_text);
    auto read = updates::read_update_manifest(json);
    // `read` is dereferenced from here on, so a manifest the client cannot read has to end the
    // test at this point.
    ASSERT_TRUE(read.has_value()) << read.error().text;
    ASSERT_TRUE(read->expires.has_value());
    const updates::UtcInstant now = updates::utc_now();
    // The division drops the part day. If a second or more passed since the manifest was written,
    // 2591999 / 86400 gives 29; within the same second 2592000 / 86400 gives 30. Both are
    // therefore accepted below.
    const std::int64_t days = (updates::utc_instant(*read->expires).seconds - now.seconds) / 86400;
    EXPECT_TRUE(days == 29 || days == 30) << json["expires"];
    // The same `now` serves the day count and the freshness check, so the two cannot disagree
    // because the clock moved between them.
    EXPECT_TRUE(updates::check_manifest_freshness(*read, json, now, std::nullopt).has_value());
    // The minisign command checks it too, as it lies beside the manifest.
    const auto by_minisign = testing::run_command(
        {QUORVANE_MINISIGN, "-V", "-p", "release.key.pub", "-m", "latest.json"}, "", folder.path());
    EXPECT_EQ(by_minisign.exit_status, 0) << by_minisign.standard_error;
    ASSERT_TRUE(read->platforms.has_value());
    // at() throws when the platform is absent, which googletest reports as a failure. The
    // reference points into `read`, which lives to the end of the test.
    const auto& entry = read->platforms->at("windows-x86_64-nsis");
    EXPECT_EQ(read->version.to_string(), "0.2.0");
    EXPECT_EQ(read->notes, "Первый выпуск");
    const std::vector<std::uint8_t> bytes(package.begin(), package.end());
    // The bytes come from memory and the signature from the manifest entry, so this passes only if
    // manifest copied the contents of the .sig file into the entry in the form the client decodes.
    auto verified = updates::verify_update_signature(bytes, entry.signature, public_key_text);
    EXPECT_TRUE(verified.has_value()) << verified.error().text;

    // The tool's own verify command, with either form of public key and
    // signature file.
    folder.write("update-pubkey.txt", public_key_text + "\n");
    // The two loops make four runs. release.key.pub holds the two-line key file and
    // update-pubkey.txt the single-line setting, and verify has to tell by itself which one it was
    // given.
    for (const char* key : {"release.key.pub", "update-pubkey.txt"}) {
        for (const char* signature : {"Quorvane_0.2.0.zip.sig", "Quorvane_0.2.0.zip.minisig"}) {
            const auto verify = tool({"verify", "-p", key, "--signature", signature, "Quorvane_0.2.0.zip"});
            EXPECT_EQ(verify.exit_status, 0) << key << " " << signature << ": " << verify.standard_error;
            // The tabs and the closing newline are part of the match. They fix the order of the
            // fields and show that no `from:` stands between version and hashed, which is how a
            // full package differs from a delta.
            EXPECT_NE(
                verify.standard_error.find(
                    "\tfile:Quorvane_0.2.0.zip\tproduct:ru.quorvane.desktop\tplatform:windows-x86_64-nsis"
                    "\tversion:0.2.0\thashed\n"),
                std::string::npos)
                << verify.standard_error;
        }
    }
    // One byte is added to the package while its signature files stay as they were, so the only
    // thing wrong is the content.
    folder.write("Quorvane_0.2.0.zip", package + "!");
    const auto tampered = tool(
        {"verify", "-p", "update-pubkey.txt", "--signature", "Quorvane_0.2.0.zip.sig", "Quorvane_0.2.0.zip"});
    EXPECT_EQ(tampered.exit_status, 1);
    EXPECT_NE(tampered.standard_error.find("The signature verification failed"), std::string::npos)
        << tampered.standard_error;
}

// Two deltas are signed and offered beside the full package, then the manifest is read back
// through the client. Two further manifests cover the absence of the options and a delta whose
// package is gone.
TEST_F(ReleaseToolCommand, ManifestOffersDeltasAndAStagedRollout) {
    ASSERT_EQ(tool({"keygen", "--unencrypted", "-s", "release.key"}).exit_status, 0);
    // The two contents differ in length, 19 and 37 bytes, so the size checks below would notice if
    // the entries were mixed up.
    const std::string delta_from_0_1_0 = "MZ delta over 0.1.0";
    const std::string delta_from_0_0_9 = "MZ a somewhat longer delta over 0.0.9";
    folder.write("full.exe", "MZ full");
    folder.write("delta-0.1.0.exe", delta_from_0_1_0);
    folder.write("delta-0.0.9.exe", delta_from_0_0_9);
    ASSERT_EQ(tool({"sign", "-s", "release.key", "--version", "0.2.0", "full.exe"}).exit_status, 0);
    for (const char* from : {"0.1.0", "0.0.9"}) {
        const std::string file = "delta-" + std::string(from) + ".exe";
        // --version names the release the delta leads to and --from the one it applies over. The
        // manifest command later compares both with what it is asked to offer.
        ASSERT_EQ(tool({"sign", "-s", "release.key", "--version", "0.2.0", "--from", from, file}).exit_status,
                  0)
            << file;
    }

    const auto manifest =
        tool({"manifest", "-s", "release.key", "--version", "0.2.0", "--url", "https://a.example/full.exe",
              "--signature", "full.exe.sig", "--delta", "0.1.0=https://a.example/d,1.exe,delta-0.1.0.exe.sig",
              "--delta", "v0.0.9=https://a.example/d2.exe,delta-0.0.9.exe.minisig", "--rollout", "10", "-o",
              "latest.json"});
    ASSERT_EQ(manifest.exit_status, 0) << manifest.standard_error;

    const auto json = nlohmann::json::parse(folder.read("latest.json"));
    // The whole object is compared, so an extra member beside `percent` would fail the test too.
    EXPECT_EQ(json["rollout"], nlohmann::json({{"percent", 10}}));
    auto read = updates::read_update_manifest(json);
    ASSERT_TRUE(read.has_value()) << read.error().text;
    // The reader can leave out a bad entry, warn and still succeed, as the delta_relative_url case
    // shows. Success alone would not prove that both deltas were kept.
    EXPECT_TRUE(read->warnings.empty());
    EXPECT_EQ(read->rollout_percent, 10);
    const auto& deltas = read->platforms->at("windows-x86_64-nsis").deltas;
    // A shorter list must stop the test here, before the elements are indexed.
    ASSERT_EQ(deltas.size(), 2u);
    // The entries keep the order of the command line and are not sorted by version: 0.1.0 was
    // given first and stays ahead of 0.0.9.
    EXPECT_EQ(deltas[0].from_version, "0.1.0");
    EXPECT_EQ(deltas[0].url, "https://a.example/d,1.exe");
    EXPECT_EQ(deltas[0].size, delta_from_0_1_0.size());
    // The leading v of "v0.0.9" is gone, so the manifest holds the bare version.
    EXPECT_EQ(deltas[1].from_version, "0.0.9");
    EXPECT_EQ(deltas[1].size, delta_from_0_0_9.size());
    const std::string public_key_text = folder.read("release.key.pub");
    // release.key.pub is the two-line form, while the client's verify function is given the
    // single-line setting, hence the conversion.
    auto public_key = public_key_setting_from_file_text(public_key_text);
    ASSERT_TRUE(public_key.has_value()) << public_key.error();
    const std::vector<std::uint8_t> bytes(delta_from_0_1_0.begin(), delta_from_0_1_0.end());
    // Checking the first delta's signature against the first delta's bytes shows that signature
    // and entry were paired correctly.
    auto verified = updates::verify_update_signature(bytes, deltas[0].signature, *public_key);
    EXPECT_TRUE(verified.has_value()) << verified.error().text;

    // Without the options nothing of either is written.
    const auto plain =
        tool({"manifest", "-s", "release.key", "--version", "0.2.0", "--url", "https://a.example/full.exe",
              "--signature", "full.exe.sig", "-o", "plain.json"});
    ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
    const auto plain_json = nlohmann::json::parse(folder.read("plain.json"));
    // The key must be absent altogether; a default such as 100 percent written out would fail
    // here.
    EXPECT_FALSE(plain_json.contains("rollout"));
    EXPECT_FALSE(plain_json["platforms"]["windows-x86_64-nsis"].contains("deltas"));

    // The size comes from the package itself, so a signature alone is not enough.
    std::filesystem::remove(folder / "delta-0.0.9.exe");
    // delta-0.0.9.exe.sig is still in place and only the installer is gone. The package is looked
    // for under the signature's name without its suffix, as the message checked below shows.
    const auto lone = tool({"manifest", "-s", "release.key", "--version", "0.2.0", "--url",
                            "https://a.example/full.exe", "--signature", "full.exe.sig", "--delta",
                            "0.0.9=https://a.example/d2.exe,delta-0.0.9.exe.sig", "-o", "lone.json"});
    EXPECT_EQ(lone.exit_status, 1);
    EXPECT_NE(lone.standard_error.find("delta-0.0.9.exe: the delta package must lie beside its signature"),
              std::string::npos)
        << lone.standard_error;
    EXPECT_TRUE(lone.standard_output.empty());
    // The refusal has to come before any output is written, so that no partial manifest is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "lone.json"));
}

// delta -s signs the installer it builds at once, naming the version it
// applies over, and the manifest takes it as that version's delta.
TEST_F(ReleaseToolCommand, DeltaSignsTheInstallerItBuildsWithTheVersionItAppliesOver) {
    ASSERT_EQ(tool({"keygen", "--unencrypted", "-s", "release.key"}).exit_status, 0);
    std::filesystem::create_directories(folder / "old");
    std::filesystem::create_directories(folder / "new");
    // The folders differ by one changed file and one added file, so the delta has both kinds of
    // change to carry.
    folder.write("old/quorvane.exe", "MZ 0.1.0");
    folder.write("new/quorvane.exe", "MZ 0.2.0");
    folder.write("new/added.txt", "only in 0.2.0");
    folder.write("full.exe", "MZ full");
    ASSERT_EQ(tool({"sign", "-s", "release.key", "--version", "0.2.0", "full.exe"}).exit_status, 0);

    // No separate sign command follows. With -s the one call must leave update.exe and both of its
    // signature files, since .minisig is read next and .sig goes into the manifest.
    const auto delta = tool({"delta", "--from", "old", "--to", "new", "--from-version", "0.1.0", "--version",
                             "0.2.0", "-o", "update.exe", "-s", "release.key"});
    ASSERT_EQ(delta.exit_status, 0) << delta.standard_error;
    const std::string signature_file = folder.read("update.exe.minisig");
    // `from:0.1.0` stands between version and hashed, which marks the signature as one for a
    // delta.
    EXPECT_NE(
        signature_file.find("\tfile:update.exe\tproduct:ru.quorvane.desktop\tplatform:windows-x86_64-nsis"
                            "\tversion:0.2.0\tfrom:0.1.0\thashed\n"),
        std::string::npos)
        << signature_file;

    const auto manifest = tool({"manifest", "-s", "release.key", "--version", "0.2.0", "--url",
                                "https://a.example/full.exe", "--signature", "full.exe.sig", "--delta",
                                "0.1.0=https://a.example/update.exe,update.exe.sig", "-o", "latest.json"});
    ASSERT_EQ(manifest.exit_status, 0) << manifest.standard_error;
    auto read = updates::read_update_manifest(nlohmann::json::parse(folder.read("latest.json")));
    ASSERT_TRUE(read.has_value()) << read.error().text;
    // The count proves the delta was accepted; an entry the client ignored would leave the list
    // empty although the manifest was read.
    ASSERT_EQ(read->platforms->at("windows-x86_64-nsis").deltas.size(), 1u);

    // Asked for words without a key to sign with, it builds nothing.
    const auto unsigned_words = tool({"delta", "--from", "old", "--to", "new", "--from-version", "0.1.0",
                                      "--version", "0.2.0", "-o", "other.exe", "--product", "org.example"});
    // --product is a word for the trusted comment of a signature and has no use without -s. Status
    // 2 marks a command line that cannot be used as given, and the missing output file shows the
    // check comes before the build.
    EXPECT_EQ(unsigned_words.exit_status, 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "other.exe"));
}

// The key pair is made through the library instead of the keygen command, because only there can
// the cheap derivation limits be chosen. The tool then has to open that encrypted key with the
// password it is given.
TEST_F(ReleaseToolCommand, PasswordComesFromStandardInput) {
    KeygenRequest request;
    request.secret_key_path = folder / "release.key";
    request.public_key_path = folder / "release.pub";
    request.password = "open sesame";
    request.limits = cheap_kdf_limits();
    ASSERT_TRUE(create_key_pair_files(request).has_value());
    folder.write("setup.exe", "MZ");

    // Mistakes that need no key are reported before a password is asked for.
    const auto early = tool({"sign", "-s", "release.key", "--version", "2.0", "setup.exe"});
    EXPECT_EQ(early.exit_status, 1);
    EXPECT_NE(early.standard_error.find("\"2.0\" is not a semantic version"), std::string::npos)
        << early.standard_error;

    // The newline ends the password line and is not part of the password, as the run with "open
    // sesame\n" further down confirms.
    const auto wrong =
        tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}, "open barley\n");
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_NE(wrong.standard_error.find("wrong password for the secret key"), std::string::npos)
        << wrong.standard_error;
    // A wrong password must leave no signature file that a later step could pick up.
    EXPECT_FALSE(std::filesystem::exists(folder / "setup.exe.sig"));

    // The same command and the same key are used as in the failed run, so the password is the only
    // difference.
    const auto right =
        tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}, "open sesame\n");
    EXPECT_EQ(right.exit_status, 0) << right.standard_error;
    EXPECT_TRUE(std::filesystem::exists(folder / "setup.exe.sig"));
}

// Without a terminal, keygen takes its password from the first line of
// standard input (and only that line), as a release script would hand it.
TEST_F(ReleaseToolCommand, KeygenTakesThePasswordFromTheFirstLineOfStandardInput) {
    // Empty input means that no line arrives at all. keygen must refuse it and not go on to write
    // a key with an empty password.
    const auto nothing = tool({"keygen", "-s", "empty.key"}, "");
    EXPECT_EQ(nothing.exit_status, 1);
    EXPECT_NE(nothing.standard_error.find("no password was given on standard input"), std::string::npos)
        << nothing.standard_error;
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.key"));

    // The second line is bait. Had it been joined to the password, the sign run below, which sends
    // only "open sesame", could not open the key.
    const auto keygen = tool({"keygen", "-s", "release.key"}, "open sesame\nnot the password\n");
    ASSERT_EQ(keygen.exit_status, 0) << keygen.standard_error;
    EXPECT_NE(keygen.standard_error.find("(encrypted)"), std::string::npos) << keygen.standard_error;
    // The search is for a capital P, the start of a prompt. A script's error log should not
    // collect prompts that nobody can answer.
    EXPECT_EQ(keygen.standard_error.find("Password"), std::string::npos) << "no prompt without a terminal";

    folder.write("setup.exe", "MZ");
    const auto sign = tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}, "open sesame\n");
    EXPECT_EQ(sign.exit_status, 0) << sign.standard_error;
    EXPECT_TRUE(std::filesystem::exists(folder / "setup.exe.sig"));
}

// One refused command line: the arguments without the program name, the exit status, and a part of
// the message expected on standard error. `name` also becomes part of the test name, so it may
// hold only letters, digits and underscores and must be unique within its INSTANTIATE block.
struct MistakeCase {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
    const char* message_part;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MistakeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const MistakeCase& value, std::ostream* out) { *out << value.name; }

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ReleaseToolMistake : public ReleaseToolCommand, public ::testing::WithParamInterface<MistakeCase> {};

// Lays out the same set of good files for every case and then runs the one bad command. The cases
// rely on these names: release.key, release.key.pub, setup.exe and delta.exe with their
// signatures, and "my setup.exe".
TEST_P(ReleaseToolMistake, EndsWithAClearMessage) {
    ASSERT_EQ(tool({"keygen", "--unencrypted", "-s", "release.key"}).exit_status, 0);
    folder.write("setup.exe", "MZ");
    ASSERT_EQ(tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}).exit_status, 0);
    folder.write("delta.exe", "MZ delta");
    // This file must exist so that the blank in its name is the reason for the refusal, not a
    // missing file.
    folder.write("my setup.exe", "MZ");
    // The delta is for the same release, 0.2.0, over 0.1.0. In the cases that mix it up with the
    // full package, only the `from:` field is at odds.
    ASSERT_EQ(
        tool({"sign", "-s", "release.key", "--version", "0.2.0", "--from", "0.1.0", "delta.exe"}).exit_status,
        0);

    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, GetParam().exit_status) << result.standard_error;
    EXPECT_NE(result.standard_error.find(GetParam().message_part), std::string::npos)
        << result.standard_error;
    // Errors belong on standard error alone, so a script that captures the output does not take a
    // message for a result.
    EXPECT_TRUE(result.standard_output.empty()) << result.standard_output;
}

// Status 2 stands for a command line that cannot be used as given: an unknown command or option, a
// missing option, a number out of range. Status 1 stands for a well-formed request that fails on
// its files or values. In manifest_for_another_version_than_the_package, setup.exe is signed for
// 0.2.0 and offered as 0.3.0, so the message names both. A new case must fit the files that the
// test body lays out.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReleaseToolMistake,
    ::testing::Values(
        MistakeCase{"missing_package",
                    {"sign", "-s", "release.key", "--version", "0.2.0", "nowhere.exe"},
                    1,
                    "cannot read nowhere.exe: No such file or directory"},
        MistakeCase{"missing_secret_key",
                    {"sign", "-s", "absent.key", "--version", "0.2.0", "setup.exe"},
                    1,
                    "cannot read absent.key: No such file or directory"},
        MistakeCase{"public_key_given_to_sign",
                    {"sign", "-s", "release.key.pub", "--version", "0.2.0", "setup.exe"},
                    1,
                    "this is a public key file"},
        MistakeCase{"version_not_semver",
                    {"sign", "-s", "release.key", "--version", "2.0", "setup.exe"},
                    1,
                    "\"2.0\" is not a semantic version"},
        MistakeCase{"manifest_version_not_semver",
                    {"manifest", "--version", "one", "--url", "https://a.example/p", "--signature",
                     "setup.exe.sig", "-s", "release.key", "-o", "out.json"},
                    1,
                    "\"one\" is not a semantic version"},
        MistakeCase{"manifest_missing_signature_file",
                    {"manifest", "-s", "release.key", "--version", "0.2.0", "--url", "https://a.example/p",
                     "--signature", "none.sig"},
                    1,
                    "cannot read none.sig: No such file or directory"},
        MistakeCase{"manifest_without_url",
                    {"manifest", "-s", "release.key", "--version", "0.2.0", "--signature", "setup.exe.sig"},
                    2,
                    "missing --url"},
        MistakeCase{"manifest_without_key",
                    {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature",
                     "setup.exe.sig"},
                    2,
                    "missing --secret-key"},
        MistakeCase{"manifest_to_standard_output",
                    {"manifest", "-s", "release.key", "--version", "0.2.0", "--url", "https://a.example/p",
                     "--signature", "setup.exe.sig", "-o", "-"},
                    2,
                    "a signed manifest is two files (OUTPUT and OUTPUT.minisig): give -o FILE"},
        MistakeCase{"manifest_for_another_version_than_the_package",
                    {"manifest", "-s", "release.key", "--version", "0.3.0", "--url", "https://a.example/p",
                     "--signature", "setup.exe.sig"},
                    1,
                    "the package does not fit this manifest: The signature is for Quorvane 0.2.0, "
                    "not for the offered 0.3.0 (sign it with --version 0.3.0)"},
        MistakeCase{"manifest_valid_for_no_day",
                    {"manifest", "-s", "release.key", "--version", "0.2.0", "--url", "https://a.example/p",
                     "--signature", "setup.exe.sig", "--valid-days", "0"},
                    2,
                    "--valid-days takes a whole number of days from 1 to 3660, not \"0\""},
        MistakeCase{"sign_a_file_name_with_a_blank",
                    {"sign", "-s", "release.key", "--version", "0.2.0", "my setup.exe"},
                    1,
                    "contains a blank or a control character"},
        MistakeCase{"keygen_over_existing_key",
                    {"keygen", "--unencrypted", "-s", "release.key"},
                    1,
                    "release.key already exists"},
        MistakeCase{"unknown_option", {"sign", "--colour", "x"}, 2, "unknown option --colour"},
        MistakeCase{"unknown_command", {"publish"}, 2, "unknown command publish"}),
    [](const auto& info) { return std::string(info.param.name); });

// "-1" must be taken as the value of --rollout and not as another option, and --rollout=half
// covers the joined spelling. In delta_twice_from_one_version both entries are valid alone and
// clash only because v0.1.0 and 0.1.0 are the same base. The cases for setup.exe.sig as a delta
// and delta.exe.sig as the full package check the mix-up in both directions. The last case matches
// only the file name, which leaves the wording of the reason free.
INSTANTIATE_TEST_SUITE_P(
    DeltasAndRollout, ReleaseToolMistake,
    ::testing::Values(
        MistakeCase{"rollout_above_100",
                    {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature",
                     "setup.exe.sig", "-s", "release.key", "--rollout", "101", "-o", "out.json"},
                    2,
                    "--rollout takes a whole percentage from 0 to 100, not \"101\""},
        MistakeCase{"rollout_negative",
                    {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature",
                     "setup.exe.sig", "-s", "release.key", "--rollout", "-1", "-o", "out.json"},
                    2,
                    "--rollout takes a whole percentage from 0 to 100, not \"-1\""},
        MistakeCase{"rollout_word",
                    {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature",
                     "setup.exe.sig", "-s", "release.key", "--rollout=half", "-o", "out.json"},
                    2,
                    "not \"half\""},
        MistakeCase{
            "delta_without_signature_file",
            {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature", "setup.exe.sig",
             "-s", "release.key", "--delta", "0.1.0=https://a.example/d", "-o", "out.json"},
            2,
            "--delta takes FROM=URL,SIG_FILE"},
        MistakeCase{
            "delta_from_not_a_version",
            {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature", "setup.exe.sig",
             "-s", "release.key", "--delta", "latest=https://a.example/d,delta.exe.sig", "-o", "out.json"},
            1,
            "delta base: \"latest\" is not a semantic version"},
        MistakeCase{
            "delta_twice_from_one_version",
            {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature", "setup.exe.sig",
             "-s", "release.key", "--delta", "0.1.0=https://a.example/d,delta.exe.sig", "--delta",
             "v0.1.0=https://a.example/e,delta.exe.minisig", "-o", "out.json"},
            1,
            "two deltas from 0.1.0"},
        MistakeCase{
            "delta_signed_as_a_full_package",
            {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature", "setup.exe.sig",
             "-s", "release.key", "--delta", "0.1.0=https://a.example/d,setup.exe.sig", "-o", "out.json"},
            1,
            "the delta from 0.1.0 does not fit: The signature does not name the release it was made for "
            "(no `from:` in its trusted comment)"},
        MistakeCase{
            "full_package_signed_as_a_delta",
            {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature", "delta.exe.sig",
             "-s", "release.key", "-o", "out.json"},
            1,
            "The signature is for a delta package from Quorvane 0.1.0, not for the full package of 0.2.0"},
        MistakeCase{
            "delta_relative_url",
            {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature", "setup.exe.sig",
             "-s", "release.key", "--delta", "0.1.0=d.exe,delta.exe.sig", "-o", "out.json"},
            1,
            "the client would leave out part of this manifest: ignoring entry 0 of "
            "`deltas` of platform `windows-x86_64-nsis`: invalid value for `url`: "
            "relative URL without a base"},
        MistakeCase{
            "delta_signature_file_not_a_signature",
            {"manifest", "--version", "0.2.0", "--url", "https://a.example/p", "--signature", "setup.exe.sig",
             "-s", "release.key", "--delta", "0.1.0=https://a.example/d,release.key.pub", "-o", "out.json"},
            1,
            "release.key.pub: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::release
