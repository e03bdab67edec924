// The release tool as a maker runs it: three commands cut a signed release,
// and mistakes end with a message that says what is wrong.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include "release/release_steps.hpp"
#include "scratch_folder.hpp"
#include "updates/check/update_manifest.hpp"
#include "updates/package/verify_update_signature.hpp"

namespace quorvane::release {
namespace {

using testing::CommandResult;
using testing::ScratchFolder;

class ReleaseToolCommand : public ::testing::Test {
protected:
    CommandResult tool(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.begin(), QUORVANE_RELEASE_TOOL);
        return testing::run_command(arguments, input, folder.path());
    }

    ScratchFolder folder;
    const std::string package = "PK\x03\x04 release archive";
};

TEST_F(ReleaseToolCommand, ThreeCommandsCutAReleaseTheClientAccepts) {
    const auto keygen = tool({"keygen", "--unencrypted", "-s", "release.key"});
    ASSERT_EQ(keygen.exit_status, 0) << keygen.standard_error;
    const std::string public_key_text = keygen.standard_output.substr(0, keygen.standard_output.find('\n'));
    EXPECT_EQ(keygen.standard_output, public_key_text + "\n");
    EXPECT_EQ(public_key_text.size(), 152u);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "release.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_TRUE(std::filesystem::exists(folder / "release.key.pub"));

    folder.write("Quorvane_0.2.0.zip", package);
    const auto sign = tool({"sign", "-s", "release.key", "--version", "0.2.0", "Quorvane_0.2.0.zip"});
    ASSERT_EQ(sign.exit_status, 0) << sign.standard_error;

    const auto manifest = tool({"manifest", "--version", "0.2.0", "--url",
                                "https://quorvane.ru/downloads/desktop/Quorvane_0.2.0.zip", "--signature",
                                "Quorvane_0.2.0.zip.sig", "--notes", "Первый выпуск", "-o", "latest.json"});
    ASSERT_EQ(manifest.exit_status, 0) << manifest.standard_error;

    auto read = updates::read_update_manifest(nlohmann::json::parse(folder.read("latest.json")));
    ASSERT_TRUE(read.has_value()) << read.error().text;
    ASSERT_TRUE(read->platforms.has_value());
    const auto& entry = read->platforms->at("windows-x86_64-nsis");
    EXPECT_EQ(read->version.to_string(), "0.2.0");
    EXPECT_EQ(read->notes, "Первый выпуск");
    const std::vector<std::uint8_t> bytes(package.begin(), package.end());
    auto verified = updates::verify_update_signature(bytes, entry.signature, public_key_text);
    EXPECT_TRUE(verified.has_value()) << verified.error().text;

    // The tool's own verify command, with either form of public key and
    // signature file.
    folder.write("update-pubkey.txt", public_key_text + "\n");
    for (const char* key : {"release.key.pub", "update-pubkey.txt"}) {
        for (const char* signature : {"Quorvane_0.2.0.zip.sig", "Quorvane_0.2.0.zip.minisig"}) {
            const auto verify = tool({"verify", "-p", key, "--signature", signature, "Quorvane_0.2.0.zip"});
            EXPECT_EQ(verify.exit_status, 0) << key << " " << signature << ": " << verify.standard_error;
            EXPECT_NE(verify.standard_error.find("version:0.2.0"), std::string::npos)
                << verify.standard_error;
        }
    }
    folder.write("Quorvane_0.2.0.zip", package + "!");
    const auto tampered = tool(
        {"verify", "-p", "update-pubkey.txt", "--signature", "Quorvane_0.2.0.zip.sig", "Quorvane_0.2.0.zip"});
    EXPECT_EQ(tampered.exit_status, 1);
    EXPECT_NE(tampered.standard_error.find("The signature verification failed"), std::string::npos)
        << tampered.standard_error;
}

TEST_F(ReleaseToolCommand, PasswordComesFromStandardInput) {
    KeygenRequest request;
    request.secret_key_path = folder / "release.key";
    request.public_key_path = folder / "release.pub";
    request.password = "open sesame";
    request.limits = interactive_kdf_limits();
    ASSERT_TRUE(create_key_pair_files(request).has_value());
    folder.write("setup.exe", "MZ");

    // Mistakes that need no key are reported before a password is asked for.
    const auto early = tool({"sign", "-s", "release.key", "--version", "2.0", "setup.exe"});
    EXPECT_EQ(early.exit_status, 1);
    EXPECT_NE(early.standard_error.find("\"2.0\" is not a semantic version"), std::string::npos)
        << early.standard_error;

    const auto wrong =
        tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}, "open barley\n");
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_NE(wrong.standard_error.find("wrong password for the secret key"), std::string::npos)
        << wrong.standard_error;
    EXPECT_FALSE(std::filesystem::exists(folder / "setup.exe.sig"));

    const auto right =
        tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}, "open sesame\n");
    EXPECT_EQ(right.exit_status, 0) << right.standard_error;
    EXPECT_TRUE(std::filesystem::exists(folder / "setup.exe.sig"));
}

// Without a terminal, keygen takes its password from the first line of
// standard input (and only that line), as a release script would hand it.
TEST_F(ReleaseToolCommand, KeygenTakesThePasswordFromTheFirstLineOfStandardInput) {
    const auto nothing = tool({"keygen", "-s", "empty.key"}, "");
    EXPECT_EQ(nothing.exit_status, 1);
    EXPECT_NE(nothing.standard_error.find("no password was given on standard input"), std::string::npos)
        << nothing.standard_error;
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.key"));

    const auto keygen = tool({"keygen", "-s", "release.key"}, "open sesame\nnot the password\n");
    ASSERT_EQ(keygen.exit_status, 0) << keygen.standard_error;
    EXPECT_NE(keygen.standard_error.find("(encrypted)"), std::string::npos) << keygen.standard_error;
    EXPECT_EQ(keygen.standard_error.find("Password"), std::string::npos) << "no prompt without a terminal";

    folder.write("setup.exe", "MZ");
    const auto sign = tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}, "open sesame\n");
    EXPECT_EQ(sign.exit_status, 0) << sign.standard_error;
    EXPECT_TRUE(std::filesystem::exists(folder / "setup.exe.sig"));
}

struct MistakeCase {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
    const char* message_part;
};
void PrintTo(const MistakeCase& value, std::ostream* out) { *out << value.name; }

class ReleaseToolMistake : public ReleaseToolCommand, public ::testing::WithParamInterface<MistakeCase> {};

TEST_P(ReleaseToolMistake, EndsWithAClearMessage) {
    ASSERT_EQ(tool({"keygen", "--unencrypted", "-s", "release.key"}).exit_status, 0);
    folder.write("setup.exe", "MZ");
    ASSERT_EQ(tool({"sign", "-s", "release.key", "--version", "0.2.0", "setup.exe"}).exit_status, 0);

    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, GetParam().exit_status) << result.standard_error;
    EXPECT_NE(result.standard_error.find(GetParam().message_part), std::string::npos)
        << result.standard_error;
    EXPECT_TRUE(result.standard_output.empty()) << result.standard_output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ReleaseToolMistake,
    ::testing::Values(MistakeCase{"missing_package",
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
                                  {"manifest", "--version", "one", "--url", "https://a.example/p",
                                   "--signature", "setup.exe.sig", "-o", "-"},
                                  1,
                                  "\"one\" is not a semantic version"},
                      MistakeCase{"manifest_missing_signature_file",
                                  {"manifest", "--version", "0.2.0", "--url", "https://a.example/p",
                                   "--signature", "none.sig"},
                                  1,
                                  "cannot read none.sig: No such file or directory"},
                      MistakeCase{"manifest_without_url",
                                  {"manifest", "--version", "0.2.0", "--signature", "setup.exe.sig"},
                                  2,
                                  "missing --url"},
                      MistakeCase{"keygen_over_existing_key",
                                  {"keygen", "--unencrypted", "-s", "release.key"},
                                  1,
                                  "release.key already exists"},
                      MistakeCase{"unknown_option", {"sign", "--colour", "x"}, 2, "unknown option --colour"},
                      MistakeCase{"unknown_command", {"publish"}, 2, "unknown command publish"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::release
