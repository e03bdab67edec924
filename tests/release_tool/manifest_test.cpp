// The manifest the release tool writes, served over HTTPS from a local
// server, is what the client's check accepts and offers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quorvane/testing/local_server.hpp"
#include "quorvane/testing/scoped_environment.hpp"
#include "quorvane/testing/test_tls.hpp"
#include "release/key_pair.hpp"
#include "release/package_signer.hpp"
#include "release/public_key_file.hpp"
#include "release/release_steps.hpp"
#include "updates/check/check_for_update.hpp"
#include "updates/check/rfc3339.hpp"
#include "updates/signature/release_words.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::release {
namespace {

using quorvane::testing::LocalServer;
using quorvane::testing::ScopedEnvironment;
using quorvane::testing::Transport;

// Builds manifests around a pretend archive and key pairs generated inside the tests, then looks
// at them from two sides. Some tests publish a signed manifest with its `.minisig` on a local
// server and run the client's check against it; the others read the text from
// release_manifest_text directly and need no server. Two signatures are in play:
// signature_text_for signs the package and its text travels inside the manifest, while
// sign_release_manifest signs the manifest as a whole. The client has to be given the public part
// of the key that signed, or it refuses the manifest.
const std::string package = "PK\x03\x04 a pretend archive";

// A signature of the package for 0.2.0, or for a delta to 0.2.0 from `from`.
std::string signature_text_for(const KeyPair& key, std::optional<std::string> from = std::nullopt) {
    // The signer takes bytes, not a string. ClientCheckOffersTheSignedPackage builds its bytes
    // from the same `package`, which is why the signature holds there.
    const std::vector<std::uint8_t> bytes(package.begin(), package.end());
    ReleaseWords words;
    words.version = "0.2.0";
    // Unset for the full package; when set, the signature also names the version the delta starts
    // from, beside the target 0.2.0.
    words.from = std::move(from);
    auto comment =
        release_trusted_comment("Quorvane_0.2.0.zip", words, 1700000000, SignatureAlgorithm::Prehashed);
    return signature_setting_text(signature_file_text(key, bytes, *comment, SignatureAlgorithm::Prehashed));
}

// Serves the manifest the release tool signs, and its signature beside it.
void serve_signed(LocalServer& server, const std::string& path, const KeyPair& key,
                  const ManifestRequest& request) {
    // The signed file name and timestamp are fixed here, so the signature names `latest.json`
    // whatever `path` is.
    auto signed_manifest = sign_release_manifest(key, request, "latest.json", 1700000000);
    // A failed ASSERT leaves this helper but not the test that called it; nothing is served then,
    // and the caller's own check fails next.
    ASSERT_TRUE(signed_manifest.has_value()) << signed_manifest.error();
    server.serve_bytes(path, signed_manifest->manifest, "application/json");
    // The suffix goes on the whole path, so `/latest.json` is paired with `/latest.json.minisig`.
    server.serve_bytes(path + ".minisig", signed_manifest->signature_file, "text/plain");
}

// Fills in notes and a date that the offer test later compares word for word, so a change here
// must be made there too. Tests that need other values change the returned request before using
// it.
ManifestRequest manifest_request(std::string version, std::string url, std::string signature) {
    ManifestRequest request;
    request.version = std::move(version);
    request.notes = "Исправления и улучшения";
    request.pub_date = "2025-03-01T12:00:00Z";
    request.url = std::move(url);
    request.signature_text = std::move(signature);
    return request;
}

// The installed 0.1.0's own check of the manifest at `endpoint`.
auto client_check(const std::string& endpoint, const KeyPair& key) {
    // The installed version is below the 0.2.0 the tests publish, so an update is due, and it
    // equals the starting version of one of the deltas.
    updates::CheckContext context;
    context.current_version = "0.1.0";
    context.package_name = "Quorvane";
    context.product_identifier = "ru.quorvane.desktop";
    context.settings.endpoints = {endpoint};
    context.settings.pubkey = public_key_setting_text(key.public_part());
    // The HTTPS server's certificate is checked against the test authority; without this bundle
    // the connection would depend on what the machine trusts.
    context.http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
    // The result has two layers: the outer one says whether the check succeeded, the inner one
    // whether it found an update to offer. Callers test both before dereferencing twice.
    return updates::check_for_update(context, {});
}

TEST(ReleaseManifest, ClientCheckOffersTheSignedPackage) {
    // Held to the end of the test, and declared before the server, so that a proxy configured on
    // the machine does not come between the client and the local server.
    ScopedEnvironment environment = ScopedEnvironment::without_proxy_variables();
    LocalServer server(Transport::Https);
    const KeyPair key = generate_key_pair();
    const std::string signature = signature_text_for(key);
    // The package URL can be built only once the server exists. Nothing is served at this path:
    // the check reads the manifest and its signature, and hands the URL on.
    const std::string package_url = server.url("/downloads/desktop/Quorvane_0.2.0.zip");

    serve_signed(server, "/downloads/desktop/latest.json", key,
                 manifest_request("0.2.0", package_url, signature));

    auto checked = client_check(server.url("/downloads/desktop/latest.json"), key);
    ASSERT_TRUE(checked.has_value()) << checked.error().text;
    ASSERT_TRUE(checked->has_value()) << "no update offered";
    const updates::AvailableUpdate& update = **checked;
    EXPECT_EQ(update.version, "0.2.0");
    EXPECT_EQ(update.download_url, package_url);
    EXPECT_EQ(update.signature, signature);
    EXPECT_EQ(update.notes, "Исправления и улучшения");
    ASSERT_TRUE(update.pub_date.has_value());
    EXPECT_EQ(update.pub_date->year, 2025);
    EXPECT_EQ(update.pub_date->hour, 12);

    // The offer carries what the install half needs to accept the package:
    // the key, and the words the signature must name.
    const std::vector<std::uint8_t> bytes(package.begin(), package.end());
    auto verified = updates::verify_update_signature(bytes, update.signature, update.pubkey);
    EXPECT_TRUE(verified.has_value()) << verified.error().text;
    // Parsed separately because the word check needs the trusted comment out of the signature.
    auto parsed = updates::parse_update_signature(update.signature, update.pubkey);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    // The words are taken from the offer itself, not from constants, so a wrong field in the offer
    // shows up here. The last one is the delta's starting version, empty because this is the full
    // package.
    auto named = updates::check_release_words(
        parsed->signature.trusted_comment,
        {update.package_name, update.product_identifier, update.platform_key, update.version, std::nullopt});
    EXPECT_TRUE(named.has_value()) << named.error();
}

TEST(ReleaseManifest, ClientCheckCarriesTheSecureDeltasAndTheRollout) {
    ScopedEnvironment environment = ScopedEnvironment::without_proxy_variables();
    LocalServer server(Transport::Https);
    const KeyPair key = generate_key_pair();
    const std::string signature = signature_text_for(key);

    ManifestRequest request = manifest_request("0.2.0", server.url("/full.zip"), signature);
    // Both deltas are properly signed for their starting versions, so the URL scheme is what sets
    // the second one apart in the expected warning. The last number in each is the size, which the
    // offer must carry over.
    request.deltas = {
        {"0.1.0", server.url("/delta-0.1.0.exe"), signature_text_for(key, "0.1.0"), 4096},
        {"0.0.9", "http://127.0.0.1:1/delta-0.0.9.exe", signature_text_for(key, "0.0.9"), 8192}};
    // The check still offers the update and passes the percentage on, as the assertions below
    // expect.
    request.rollout_percent = 50;
    serve_signed(server, "/latest.json", key, request);

    auto checked = client_check(server.url("/latest.json"), key);
    ASSERT_TRUE(checked.has_value()) << checked.error().text;
    ASSERT_TRUE(checked->has_value()) << "no update offered";
    const updates::AvailableUpdate& update = **checked;
    EXPECT_EQ(update.download_url, server.url("/full.zip"));
    EXPECT_EQ(update.rollout_percent, 50);
    // ASSERT rather than EXPECT, since indexing an empty vector below would be undefined.
    ASSERT_EQ(update.deltas.size(), 1u);
    EXPECT_EQ(update.deltas[0].from_version, "0.1.0");
    EXPECT_EQ(update.deltas[0].url, server.url("/delta-0.1.0.exe"));
    EXPECT_EQ(update.deltas[0].size, 4096u);
    // A delta on plain http could be withheld or swapped on the path: it is
    // left out, said so, and the full package stays the road.
    EXPECT_EQ(update.manifest_warnings,
              std::vector<std::string>{
                  "ignoring the delta from 0.0.9: its URL does not use a secure protocol like `https`"});
}

TEST(ReleaseManifest, HasThePlatformFormAndDefaultsToNow) {
    const KeyPair key = generate_key_pair();
    // The leading "v" is dropped on the way: "v0.2.0" goes in and "0.2.0" must come out.
    ManifestRequest request =
        manifest_request("v0.2.0", "https://example.org/Quorvane_0.2.0.zip", signature_text_for(key));
    // Without a date the current time is used, and without notes the key stays in the JSON with a
    // null value.
    request.pub_date.reset();
    request.notes.reset();
    auto text = release_manifest_text(request);
    ASSERT_TRUE(text.has_value()) << text.error();
    const auto json = nlohmann::json::parse(*text);
    EXPECT_EQ(json["version"], "0.2.0");
    EXPECT_TRUE(json["notes"].is_null());
    EXPECT_EQ(json["platforms"].size(), 1u);
    // The platform entry holds the URL; the top level must not have one as well.
    EXPECT_EQ(json["platforms"]["windows-x86_64-nsis"]["url"], "https://example.org/Quorvane_0.2.0.zip");
    EXPECT_FALSE(json.contains("url"));
    // An RFC 3339 UTC time of this century, e.g. 2025-03-01T12:00:00Z.
    const std::string pub_date = json["pub_date"];
    // The form has a fixed length: 10 characters of date, "T", 8 of time and "Z" make 20, which
    // leaves no room for fractions of a second.
    EXPECT_EQ(pub_date.size(), 20u) << pub_date;
    EXPECT_TRUE(pub_date.starts_with("20") && pub_date.ends_with("Z")) << pub_date;
    // It holds for 30 days unless told otherwise.
    const std::string expires = json["expires"];
    auto published = updates::parse_rfc3339(pub_date);
    auto expiry = updates::parse_rfc3339(expires);
    ASSERT_TRUE(published && expiry) << pub_date << " " << expires;
    // Compared as seconds between two instants, so month lengths play no part: 30 * 86400 is
    // 2592000.
    EXPECT_EQ(updates::utc_instant(*expiry).seconds - updates::utc_instant(*published).seconds, 30 * 86400);

    request.valid_days = 2;
    auto shorter = release_manifest_text(request);
    ASSERT_TRUE(shorter.has_value()) << shorter.error();
    const auto shorter_json = nlohmann::json::parse(*shorter);
    auto shorter_expiry = updates::parse_rfc3339(shorter_json["expires"].get<std::string>());
    // The second text takes its own current time, so its expiry is measured from its own
    // `pub_date`, not from the one parsed earlier.
    auto shorter_published = updates::parse_rfc3339(shorter_json["pub_date"].get<std::string>());
    ASSERT_TRUE(shorter_expiry && shorter_published);
    EXPECT_EQ(
        updates::utc_instant(*shorter_expiry).seconds - updates::utc_instant(*shorter_published).seconds,
        2 * 86400);
}

// The signature lies beside the manifest and the client's check takes the
// pair only as written: another key, or a changed byte, and it is refused.
TEST(ReleaseManifest, TheSignatureBindsTheManifestToTheKey) {
    ScopedEnvironment environment = ScopedEnvironment::without_proxy_variables();
    LocalServer server(Transport::Https);
    const KeyPair key = generate_key_pair();
    const ManifestRequest request =
        manifest_request("0.2.0", server.url("/Quorvane_0.2.0.zip"), signature_text_for(key));
    auto signed_manifest = sign_release_manifest(key, request, "latest.json", 1700000000);
    ASSERT_TRUE(signed_manifest.has_value()) << signed_manifest.error();
    // The timestamp and file name passed to the signer come back in the trusted comment, separated
    // by a tab.
    EXPECT_NE(signed_manifest->signature_file.find("trusted comment: timestamp:1700000000\tfile:latest.json"),
              std::string::npos)
        << signed_manifest->signature_file;

    // A newline at the end leaves the JSON's meaning unchanged, so a refusal shows that the exact
    // bytes are checked and not the parsed content.
    server.serve_bytes("/changed.json", signed_manifest->manifest + "\n", "application/json");
    server.serve_bytes("/changed.json.minisig", signed_manifest->signature_file, "text/plain");
    auto changed = client_check(server.url("/changed.json"), key);
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().text,
              "The update manifest's signature does not hold: The signature verification failed");

    server.serve_bytes("/latest.json", signed_manifest->manifest, "application/json");
    server.serve_bytes("/latest.json.minisig", signed_manifest->signature_file, "text/plain");
    // The pair is unaltered and the client holds another key. The message differs from the one for
    // changed bytes, so the two causes can be told apart.
    auto other_key = client_check(server.url("/latest.json"), generate_key_pair());
    ASSERT_FALSE(other_key.has_value());
    EXPECT_EQ(
        other_key.error().text,
        "The update manifest's signature does not hold: The signature was created with a different key than "
        "the one provided");
    // The same served pair passes with the right key, which shows that the refusal above came from
    // the key and not from the files.
    auto ours = client_check(server.url("/latest.json"), key);
    ASSERT_TRUE(ours.has_value()) << ours.error().text;
    EXPECT_TRUE(ours->has_value());
}

// One bad input and the words the error must contain. `name` becomes part of the test's name, so
// it has to be unique and made of letters, digits and underscores.
struct RefusedCase {
    const char* name;
    std::string version;
    std::string url;
    std::string pub_date;
    std::string signature;  // empty: a good one
    const char* message_part;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct; otherwise failures print the raw bytes of the value.
void PrintTo(const RefusedCase& value, std::ostream* out) { *out << value.name; }

class RefusedManifest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedManifest, NamesTheReason) {
    const auto& param = GetParam();
    const KeyPair key = generate_key_pair();
    // The table is written before there is a key, so a good signature has to be made here, with
    // this run's key.
    ManifestRequest request = manifest_request(
        param.version, param.url, param.signature.empty() ? signature_text_for(key) : param.signature);
    request.pub_date = param.pub_date;
    auto text = release_manifest_text(request);
    ASSERT_FALSE(text.has_value());
    EXPECT_NE(text.error().find(param.message_part), std::string::npos) << text.error();
}

// Valid values for the fields a row does not mean to spoil. Each row has one bad field, so the
// expected message can be tied to it.
const std::string good_url = "https://example.org/p.zip";
const std::string good_date = "2025-03-01T12:00:00Z";

// The two signature rows stop at different stages: the first has characters outside the base64
// alphabet, the second gets past decoding and fails on its content.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedManifest,
    ::testing::Values(
        RefusedCase{"two_part_version", "0.2", good_url, good_date, "", "is not a semantic version"},
        RefusedCase{"word_version", "latest", good_url, good_date, "", "is not a semantic version"},
        RefusedCase{"relative_url", "0.2.0", "Quorvane_0.2.0.zip", good_date, "", "the client would refuse"},
        RefusedCase{"bad_date", "0.2.0", good_url, "yesterday", "", "invalid value for `pub_date`: "},
        RefusedCase{"signature_not_base64", "0.2.0", good_url, good_date, "#not base64", "not base64 text"},
        RefusedCase{"signature_not_minisign", "0.2.0", good_url, good_date,
                    "aGVsbG8gd29ybGQ=", "not a minisign signature"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::release
