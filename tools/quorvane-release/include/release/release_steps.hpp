#pragma once

// The three steps of cutting a release, as the command line runs them and
// the tests call them: make a key pair once, sign each package, write the
// manifest that offers it.

#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "release/key_pair.hpp"
#include "release/package_signer.hpp"
#include "release/secret_key_file.hpp"

namespace quorvane::release {

struct KeygenRequest {
    std::filesystem::path secret_key_path;
    std::filesystem::path public_key_path;
    std::optional<std::string> password;  // none: the key is stored unencrypted
    KdfLimits limits = sensitive_kdf_limits();
    bool overwrite = false;
};

// Writes the secret key file (mode 0600) and the minisign public key file;
// returns the base64 public-key text the build setting takes.
std::expected<std::string, std::string> create_key_pair_files(const KeygenRequest& request);

// Asked only when the secret key file is encrypted.
using PasswordSource = std::function<std::expected<std::string, std::string>()>;

std::expected<KeyPair, std::string> load_secret_key(const std::filesystem::path& path,
                                                    const PasswordSource& password);

struct SignRequest {
    std::filesystem::path package_path;
    std::string version;
    std::string product = default_product;
    std::string platform = default_platform;
    std::optional<std::string> from_version;  // a delta: the version it applies over
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
    std::time_t timestamp = 0;
};

struct SignedPackage {
    std::filesystem::path signature_file_path;  // <package>.minisig, for minisign -V
    std::filesystem::path signature_text_path;  // <package>.sig, the manifest's `signature`
    std::string signature_text;
    std::string trusted_comment;
};

// Signs the package, checks the result with the client's own verifier
// against the key's public half, and only then writes the two files.
std::expected<SignedPackage, std::string> sign_release_package(const KeyPair& key,
                                                               const SignRequest& request);

// A delta package that turns the installation of `from_version` into the
// released version.
struct DeltaRequest {
    std::string from_version;
    std::string url;
    std::string signature_text;  // base64 of a minisign signature file
    std::uint64_t size = 0;
};

inline constexpr int default_manifest_valid_days = 30;

struct ManifestRequest {
    std::string version;
    std::string product = default_product;  // the identifier the packages' signatures name
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339; none: the current UTC time
    // RFC 3339; none: valid_days after the current UTC time. Clients refuse
    // the manifest from then on, so a stale copy cannot hold them back.
    std::optional<std::string> expires;
    int valid_days = default_manifest_valid_days;
    std::string url;
    std::string signature_text;  // base64 of a minisign signature file
    std::vector<DeltaRequest> deltas;
    std::optional<int> rollout_percent;  // none: no `rollout`, every installation
};

inline constexpr const char* manifest_platform_key = default_platform;

// The latest.json text in platform form, accepted by the client's manifest
// reader, its freshness rule and its check of each package signature's
// words before it is handed back.
std::expected<std::string, std::string> release_manifest_text(const ManifestRequest& request);

// A manifest and the minisign signature file that is served beside it
// (<manifest URL>.minisig), signed with the packages' key.
struct SignedManifest {
    std::string manifest;
    std::string signature_file;
};

std::expected<SignedManifest, std::string> sign_release_manifest(const KeyPair& key,
                                                                 const ManifestRequest& request,
                                                                 std::string_view file_name,
                                                                 std::time_t timestamp);

// Writes OUTPUT and OUTPUT.minisig.
std::expected<void, std::string> write_signed_manifest(const SignedManifest& manifest,
                                                       const std::filesystem::path& output);

// The manifest's `signature` from either a .sig file (base64 text) or a
// .minisig file (a minisign signature file).
std::expected<std::string, std::string> signature_text_from_file_text(std::string_view content);

// The client's own check of a package against a signature and a public key,
// both in their base64 text forms.
std::expected<std::string, std::string> verify_release_package(std::span<const std::uint8_t> package,
                                                               std::string_view signature_text,
                                                               std::string_view public_key_text);

}  // namespace quorvane::release
