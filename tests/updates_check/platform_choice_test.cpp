/*
 * Pins down how an update package is picked from a parsed manifest, how bundle kinds are named,
 * and which folder counts as the install location. Most selection tests turn JSON text into a
 * manifest, pass it to choose_package with an optional configured key and an optional installer
 * kind, and compare the chosen package or the exact error text. No OS or architecture is passed
 * in, yet the expected keys name windows-x86_64, so they hold only where choose_package itself
 * settles on that pair. The tests share nothing but constant text and a parsing helper, so their
 * order does not matter.
 */
#include "updates/check/platform_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/check/executable_location.hpp"

namespace quorvane::updates {
namespace {

// Uses ADD_FAILURE because gtest's ASSERT macros cannot be used in a function that returns a
// value. A rejected manifest therefore marks the test as failed but still yields an empty
// UpdateManifest, and the caller runs on with it. Malformed JSON throws from parse before that
// check is reached.
UpdateManifest manifest_of(const std::string& text) {
    auto manifest = read_update_manifest(nlohmann::json::parse(text));
    if (!manifest) ADD_FAILURE() << manifest.error().text;
    return manifest.value_or(UpdateManifest{});
}

// Each signature is a short label for its entry, so checking it shows which of the three was
// chosen.
const char* const nsis_and_plain = R"({"version":"0.2.0","platforms":{
    "windows-x86_64":{"url":"https://a.test/plain.exe","signature":"plain"},
    "windows-x86_64-nsis":{"url":"https://a.test/nsis.exe","signature":"nsis"},
    "darwin-aarch64":{"url":"https://a.test/mac","signature":"mac"}}})";

TEST(PlatformChoice, PrefersTheInstallerSpecificKey) {
    auto chosen = choose_package(manifest_of(nsis_and_plain), std::nullopt, installer_kind("nsis"));
    // The streamed error() is evaluated only when the assertion fails, so it is never called on a
    // result that holds a package.
    ASSERT_TRUE(chosen.has_value()) << chosen.error().text;
    EXPECT_EQ(chosen->url, "https://a.test/nsis.exe");
    EXPECT_EQ(chosen->signature, "nsis");
    EXPECT_EQ(chosen->platform_key, "windows-x86_64-nsis");
}

TEST(PlatformChoice, FallsBackToOsAndArch) {
    auto only_plain = manifest_of(R"({"version":"0.2.0","platforms":{
        "windows-x86_64":{"url":"https://a.test/plain.exe","signature":"plain"}}})");
    auto chosen = choose_package(only_plain, std::nullopt, installer_kind("nsis"));
    ASSERT_TRUE(chosen.has_value()) << chosen.error().text;
    EXPECT_EQ(chosen->signature, "plain");
    EXPECT_EQ(chosen->platform_key, "windows-x86_64");

    // An unknown bundle kind has no installer-specific key at all.
    auto unknown = choose_package(manifest_of(nsis_and_plain), std::nullopt, installer_kind("portable"));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->signature, "plain");
    EXPECT_EQ(unknown->platform_key, "windows-x86_64");
}

TEST(PlatformChoice, FlatManifestServesEveryPlatform) {
    auto chosen =
        choose_package(manifest_of(R"({"version":"0.2.0","url":"https://a.test/f.exe","signature":"f"})"),
                       std::nullopt, installer_kind("nsis"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->url, "https://a.test/f.exe");
    EXPECT_EQ(chosen->signature, "f");
    // A package's signature names the platform it is for: a flat manifest's
    // stands for this installation's own key, or the configured one.
    EXPECT_EQ(chosen->platform_key, "windows-x86_64-nsis");
    // The key windows-custom appears nowhere in the manifest. With a flat manifest it is not
    // looked up, only copied into platform_key.
    auto configured =
        choose_package(manifest_of(R"({"version":"0.2.0","url":"https://a.test/f.exe","signature":"f"})"),
                       std::string("windows-custom"), installer_kind("nsis"));
    ASSERT_TRUE(configured.has_value());
    EXPECT_EQ(configured->platform_key, "windows-custom");
}

TEST(PlatformChoice, ReportsMissingPlatformsExactly) {
    // The second key differs from windows-x86_64 only in its capital W, so this also requires key
    // matching to be case-sensitive.
    auto other_only = manifest_of(R"({"version":"0.2.0","platforms":{
        "darwin-aarch64":{"url":"https://a.test/mac","signature":"mac"},
        "Windows-x86_64":{"url":"https://a.test/case","signature":"case"}}})");
    auto fallback = choose_package(other_only, std::nullopt, installer_kind("nsis"));
    ASSERT_FALSE(fallback.has_value());
    EXPECT_EQ(fallback.error().kind, UpdateErrorKind::NoFallbackPlatform);
    // The message lists the keys in the order they are preferred, installer-specific first;
    // without an installer kind the list shrinks to the plain key.
    EXPECT_EQ(
        fallback.error().text,
        "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
        "response `platforms` object");

    auto without_installer = choose_package(other_only, std::nullopt, std::nullopt);
    ASSERT_FALSE(without_installer.has_value());
    EXPECT_EQ(without_installer.error().text,
              "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response `platforms` "
              "object");

    // The manifest holds both fallback keys, yet a configured key that is absent fails with its
    // own error kind instead of falling back to them.
    auto configured =
        choose_package(manifest_of(nsis_and_plain), std::string("linux-x86_64"), installer_kind("nsis"));
    ASSERT_FALSE(configured.has_value());
    EXPECT_EQ(configured.error().kind, UpdateErrorKind::PlatformNotFound);
    EXPECT_EQ(configured.error().text,
              "the platform `linux-x86_64` was not found in the response `platforms` object");
}

TEST(PlatformChoice, AConfiguredKeyReplacesTheFallbacks) {
    auto chosen =
        choose_package(manifest_of(nsis_and_plain), std::string("darwin-aarch64"), installer_kind("nsis"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->signature, "mac");
    EXPECT_EQ(chosen->platform_key, "darwin-aarch64");
}

TEST(BundleType, KnownKindsKeepTheirNames) {
    for (const char* kind : {"deb", "rpm", "appimage", "msi", "nsis", "app"}) {
        EXPECT_EQ(bundle_type_name(kind), kind);
        EXPECT_EQ(installer_kind(kind), kind);
    }
    // Names match exactly, including case. The resulting "unknown" is not an installer kind
    // either, so it adds no installer-specific key.
    EXPECT_EQ(bundle_type_name("zip"), "unknown");
    EXPECT_EQ(bundle_type_name("NSIS"), "unknown");
    EXPECT_EQ(installer_kind("unknown"), std::nullopt);
}

TEST(InstallLocation, NeedsAParentFolder) {
    EXPECT_EQ(install_location_of("/opt/quorvane/quorvane").value(), "/opt/quorvane");
    EXPECT_EQ(install_location_of("/quorvane").value(), "/");
    // A bare file name has no folder part, the root has nothing above it, and an empty path has
    // neither; all three must give the same error, while a file directly under the root is
    // accepted.
    for (const char* path : {"quorvane", "/", ""}) {
        auto location = install_location_of(path);
        ASSERT_FALSE(location.has_value()) << path;
        EXPECT_EQ(location.error().kind, UpdateErrorKind::NoInstallLocation);
        EXPECT_EQ(location.error().text, "Failed to determine updater package extract path.");
    }
}

TEST(InstallLocation, TheRunningProgramHasOne) {
    auto executable = current_executable_path();
    // Must stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(executable.has_value()) << executable.error().text;
    EXPECT_TRUE(executable->is_absolute());
    EXPECT_TRUE(install_location_of(*executable).has_value());
}

}  // namespace
}  // namespace quorvane::updates
