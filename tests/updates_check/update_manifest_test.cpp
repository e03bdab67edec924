#include "updates/check/update_manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

std::expected<UpdateManifest, UpdateError> read(const std::string& text) {
    return read_update_manifest(nlohmann::json::parse(text));
}

TEST(UpdateManifestRead, RejectsInvalidManifestsWithExactTexts) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"url":"https://x.test/p.exe","signature":"s"})", "missing field `version`"},
        {R"({"version":"0.2.0","name":"0.2.0","url":"https://x.test/p","signature":"s"})",
         "duplicate field `version`"},
        {R"({"version":"0.2.0","url":"https://x.test/p.exe"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version":"0.2.0","url":"https://x.test/p.exe","signature":null})",
         "the `signature` field was not set on the updater response"},
        {R"({"version":"0.2.0"})", "the `url` field was not set on the updater response"},
        {R"({"version":"0.2.0","signature":"s"})", "the `url` field was not set on the updater response"},
        {R"({"version":"0.2.0","url":null,"signature":"s","platforms":null})",
         "the `url` field was not set on the updater response"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://x.test/p","signature":"s"},
             "darwin-aarch64":{"url":"https://x.test/m"}}})",
         "missing field `signature`"},
        {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing field `url`"},
        {R"({"version":"0.2.0","pub_date":"yesterday","url":"https://x.test/p","signature":"s"})",
         "invalid value for `pub_date`: expected a digit of the year at position 0"},
        {R"({"version":"0.2.0","pub_date":"2025-02-30T00:00:00Z","url":"https://x.test/p","signature":"s"})",
         "invalid value for `pub_date`: day 30 is out of range for 2025-02"},
        {R"({"version":"0.2","url":"https://x.test/p","signature":"s"})",
         "unexpected end of input after minor version number, expected '.'"},
        {R"({"version":5,"url":"https://x.test/p","signature":"s"})",
         "invalid type: integer `5`, expected a string"},
        {R"({"name":true,"url":"https://x.test/p","signature":"s"})",
         "invalid type: boolean `true`, expected a string"},
        {R"({"version":"0.2.0","notes":["a"],"url":"https://x.test/p","signature":"s"})",
         "invalid type: sequence, expected a string"},
        {R"({"version":"0.2.0","pub_date":1.5,"url":"https://x.test/p","signature":"s"})",
         "invalid type: floating point `1.5`, expected a string"},
        {R"({"version":"0.2.0","platforms":[],"url":"https://x.test/p","signature":"s"})",
         "invalid type: sequence, expected a map of platform entries"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":"https://x.test/p"}})",
         "invalid type: string \"https://x.test/p\", expected a platform entry object"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://x.test/p","signature":{}}}})",
         "invalid type: map, expected a string"},
        {R"({"version":"0.2.0","url":"/relative/p.exe","signature":"s"})",
         "invalid value for `url`: relative URL without a base"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"p.exe","signature":"s"}}})",
         "invalid value for `url` of platform `windows-x86_64`: relative URL without a base"},
        {R"({"version":"0.2.0","url":"https://:443/p","signature":"s"})",
         "invalid value for `url`: empty host"},
        {R"(["0.2.0"])", "invalid type: sequence, expected an update manifest object"},
        {R"("0.2.0")", "invalid type: string \"0.2.0\", expected an update manifest object"},
        {R"(null)", "invalid type: null, expected an update manifest object"},
    };
    for (const auto& [text, message] : cases) {
        auto manifest = read(text);
        ASSERT_FALSE(manifest.has_value()) << text;
        EXPECT_EQ(manifest.error().kind, UpdateErrorKind::Manifest) << text;
        EXPECT_EQ(manifest.error().display_text(), message) << text;
    }
}

TEST(UpdateManifestRead, ReadsAFlatManifest) {
    auto manifest = read(R"({"version":"v1.4.0","notes":"Fixes","pub_date":"2025-03-01T12:00:00Z",
                             "url":"https://downloads.test/q.exe","signature":"c2ln","channel":"beta"})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_EQ(manifest->version.to_string(), "1.4.0");
    EXPECT_EQ(manifest->notes, "Fixes");
    ASSERT_TRUE(manifest->pub_date.has_value());
    EXPECT_EQ(manifest->pub_date->year, 2025);
    EXPECT_EQ(manifest->pub_date->hour, 12);
    EXPECT_FALSE(manifest->is_platform_form());
    EXPECT_EQ(manifest->url, "https://downloads.test/q.exe");
    EXPECT_EQ(manifest->signature, "c2ln");
}

TEST(UpdateManifestRead, AcceptsNameForVersionAndNullOptionals) {
    auto manifest = read(R"({"name":"0.3.0","notes":null,"pub_date":null,"platforms":null,
                             "url":"https://downloads.test/q.exe","signature":"s"})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_EQ(manifest->version.to_string(), "0.3.0");
    EXPECT_FALSE(manifest->notes.has_value());
    EXPECT_FALSE(manifest->pub_date.has_value());
    EXPECT_FALSE(manifest->is_platform_form());
}

TEST(UpdateManifestRead, TheLastOfDuplicateKeysWins) {
    auto manifest =
        read(R"({"version":"0.2.0","version":"0.3.0","url":"https://a.test/1","url":"https://a.test/2",
                             "signature":"s","platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"a",
                             "signature":"b"},"windows-x86_64":{"url":"https://a.test/w2","signature":"c"}}})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_EQ(manifest->version.to_string(), "0.3.0");
    EXPECT_EQ(manifest->url, "https://a.test/2");
    ASSERT_TRUE(manifest->platforms.has_value());
    EXPECT_EQ(manifest->platforms->at("windows-x86_64").url, "https://a.test/w2");
    EXPECT_EQ(manifest->platforms->at("windows-x86_64").signature, "c");

    auto inner =
        read(R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"a",
                          "signature":"b"}}})");
    ASSERT_TRUE(inner.has_value()) << inner.error().text;
    EXPECT_EQ(inner->platforms->at("windows-x86_64").signature, "b");
}

TEST(UpdateManifestRead, KeysMatchExactly) {
    auto manifest = read(R"({"Version":"0.2.0","url":"https://a.test/p","signature":"s"})");
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error().text, "missing field `version`");
}

TEST(UpdateManifestRead, PlatformFormKeepsEveryEntryAndIgnoresFlatFields) {
    auto manifest = read(R"({"version":"0.2.0","url":"https://a.test/flat","signature":"flat",
                             "platforms":{"windows-x86_64":{"url":"https://a.test/w","signature":"w","extra":1},
                                          "darwin-aarch64":{"url":"https://a.test/m","signature":"m"}}})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    ASSERT_TRUE(manifest->is_platform_form());
    EXPECT_EQ(manifest->platforms->size(), 2u);
    EXPECT_EQ(manifest->platforms->at("darwin-aarch64").url, "https://a.test/m");
}

TEST(UpdateManifestRead, PlatformFormNeedsNoFlatFields) {
    auto manifest = read(R"({"version":"0.2.0","platforms":{}})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
    EXPECT_TRUE(manifest->is_platform_form());
    EXPECT_TRUE(manifest->platforms->empty());
}

}  // namespace
}  // namespace quorvane::updates
