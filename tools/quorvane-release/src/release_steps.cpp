/*
 * Carries out the steps of cutting a release: creating and loading keys, signing packages and
 * writing signed update manifests. Versions are put into canonical form before they are compared
 * or signed, and each signature made here is checked with the public half of the key before it is
 * returned or written. A manifest is built from signatures that already exist, so packages and
 * deltas must be signed first. release_manifest_text tests its result with the client's own
 * reader, then sign_release_manifest signs that exact text and write_signed_manifest stores the
 * pair.
 */
#include "release/release_steps.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <shell/trim.hpp>

#include "release/base64_text.hpp"
#include "release/file_io.hpp"
#include "release/public_key_file.hpp"
#include "release/release_version.hpp"
#include "updates/check/manifest_freshness.hpp"
#include "updates/check/manifest_signature.hpp"
#include "updates/check/update_manifest.hpp"
#include "updates/signature/base64.hpp"
#include "updates/signature/minisign.hpp"
#include "updates/signature/release_words.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::release {

namespace {

// Appends to the whole name without a separator and keeps the extension: app.exe with .sig becomes
// app.exe.sig, where replace_extension would give app.sig.
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

std::string utc_rfc3339(std::chrono::system_clock::time_point time) {
    // Whole seconds only. gmtime_r gives UTC, which the literal Z states; a four-digit year makes
    // 20 characters, well within the buffer.
    const std::time_t now = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The client's reader would only fail at download time; a signature that
// does not even parse is better caught while the release is cut.
std::expected<updates::MinisignSignature, std::string> parse_signature_text(std::string_view signature_text) {
    auto decoded = updates::decode_base64(signature_text);
    if (!decoded) return std::unexpected("the signature is not base64 text: " + decoded.error());
    auto signature = updates::parse_minisign_signature(
        std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
    if (!signature) return std::unexpected("the signature is not a minisign signature: " + signature.error());
    return signature;
}

// The `deltas` array, each base version in canonical form and named once.
std::expected<nlohmann::ordered_json, std::string> delta_entries(const std::vector<DeltaRequest>& deltas,
                                                                 const std::string& released_version,
                                                                 const std::string& product) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    std::set<std::string> bases;
    for (const DeltaRequest& delta : deltas) {
        auto from = canonical_release_version(delta.from_version);
        if (!from) return std::unexpected("delta base: " + from.error());
        if (*from == released_version)
            return std::unexpected("a delta from " + *from + " to the same version makes no sense");
        // insert reports false for a base already seen. The set holds canonical forms, so v1.2.3
        // and 1.2.3 are caught as the same base.
        if (!bases.insert(*from).second) return std::unexpected("two deltas from " + *from);
        auto signature = parse_signature_text(delta.signature_text);
        if (!signature)
            return std::unexpected("the signature of the delta from " + *from + ": " + signature.error());
        // The signed comment must name this product, platform, version and base. This catches a
        // signature made for another package before its entry is published; the package itself is
        // not read here.
        if (auto named = updates::check_release_words(
                signature->trusted_comment,
                {"Quorvane", product, manifest_platform_key, released_version, *from});
            !named)
            return std::unexpected("the delta from " + *from + " does not fit: " + named.error() +
                                   " (sign it with --version " + released_version + " --from " + *from + ")");
        entries.push_back(
            {{"from", *from}, {"url", delta.url}, {"signature", delta.signature_text}, {"size", delta.size}});
    }
    return entries;
}

}  // namespace

std::expected<std::string, std::string> create_key_pair_files(const KeygenRequest& request) {
    // No password at all means an unencrypted key, while an empty one is refused, so a blank entry
    // cannot be mistaken for the choice to go without.
    if (request.password && request.password->empty())
        return std::unexpected("an empty password is not accepted; use --unencrypted for a key without one");
    if (request.secret_key_path == request.public_key_path)
        return std::unexpected("the secret and the public key need two different files");
    // The writes get the same rule as the check below, since a file could appear between the two.
    const Overwrite overwrite = request.overwrite ? Overwrite::Allow : Overwrite::Refuse;
    // Check both before writing either, so a refusal leaves no half pair.
    if (!request.overwrite) {
        for (const auto& path : {request.secret_key_path, request.public_key_path}) {
            std::error_code error;
            if (std::filesystem::exists(path, error))
                return std::unexpected(path.string() + " already exists; refusing to overwrite it (--force)");
        }
    }

    const KeyPair pair = generate_key_pair();
    auto secret_text = secret_key_file_text(pair, request.password, request.limits);
    if (!secret_text) return std::unexpected(secret_text.error());
    // Mode 0600 lets only the owner read the secret key. It is written first, so if this fails no
    // public key is left that has no secret half.
    if (auto written = write_file_atomically(request.secret_key_path, *secret_text, 0600, overwrite);
        !written)
        return std::unexpected(written.error());
    if (auto written = write_file_atomically(request.public_key_path,
                                             public_key_file_text(pair.public_part()), 0644, overwrite);
        !written)
        return std::unexpected(written.error());
    // The return value is the public key in setting form, ready for verify_release_package, not
    // the text of the file just written.
    return public_key_setting_text(pair.public_part());
}

std::expected<KeyPair, std::string> load_secret_key(const std::filesystem::path& path,
                                                    const PasswordSource& password) {
    auto text = read_text_file(path);
    if (!text) return std::unexpected(text.error());
    auto file = parse_secret_key_file(*text);
    if (!file) return std::unexpected(path.string() + ": " + file.error());
    std::optional<std::string> given;
    // The password source is called only for an encrypted file, so a plain key never asks for one;
    // open_secret_key expects no password in that case.
    if (file->encrypted) {
        auto entered = password();
        if (!entered) return std::unexpected(entered.error());
        given = std::move(*entered);
    }
    // given is passed on as a view, so it has to stay alive until the key is open.
    auto pair = open_secret_key(*file, given);
    if (!pair) return std::unexpected(path.string() + ": " + pair.error());
    return pair;
}

std::expected<SignedPackage, std::string> sign_release_package(const KeyPair& key,
                                                               const SignRequest& request) {
    auto version = canonical_release_version(request.version);
    if (!version) return std::unexpected(version.error());
    auto package = read_binary_file(request.package_path);
    if (!package) return std::unexpected(package.error());
    // Holds the canonical version, so signing with v1.2.3 still matches a manifest made for 1.2.3.
    ReleaseWords words{request.product, request.platform, *version, std::nullopt};
    if (request.from_version) {
        auto from = canonical_release_version(*request.from_version);
        if (!from) return std::unexpected("--from: " + from.error());
        if (*from == *version)
            return std::unexpected("a delta from " + *from + " to the same version makes no sense");
        words.from = std::move(*from);
    }
    // Only the last part of the path goes into the signed comment; folders on the signing machine
    // stay out of it.
    auto comment = release_trusted_comment(request.package_path.filename().string(), words, request.timestamp,
                                           request.algorithm);
    if (!comment) return std::unexpected(comment.error());

    SignedPackage signed_package;
    const std::string signature_file = signature_file_text(key, *package, *comment, request.algorithm);
    signed_package.signature_text = signature_setting_text(signature_file);
    signed_package.trusted_comment = *comment;
    // Verifying before the first write means a bad result leaves no new signature files behind.
    auto verified = verify_release_package(*package, signed_package.signature_text,
                                           public_key_setting_text(key.public_part()));
    if (!verified) return std::unexpected("the new signature does not verify: " + verified.error());

    signed_package.signature_file_path = with_suffix(request.package_path, ".minisig");
    signed_package.signature_text_path = with_suffix(request.package_path, ".sig");
    if (auto written =
            write_file_atomically(signed_package.signature_file_path, signature_file, 0644, Overwrite::Allow);
        !written)
        return std::unexpected(written.error());
    // The line feed is only in the file; signature_text itself has none.
    // signature_text_from_file_text trims it off when the file is read back.
    if (auto written = write_file_atomically(signed_package.signature_text_path,
                                             signed_package.signature_text + "\n", 0644, Overwrite::Allow);
        !written)
        return std::unexpected(written.error());
    return signed_package;
}

std::expected<std::string, std::string> release_manifest_text(const ManifestRequest& request) {
    auto version = canonical_release_version(request.version);
    if (!version) return std::unexpected(version.error());
    auto signature = parse_signature_text(request.signature_text);
    if (!signature) return std::unexpected(signature.error());
    // The platform entry is the full package, so no base version is passed; deltas get theirs
    // checked in delta_entries.
    if (auto named = updates::check_release_words(
            signature->trusted_comment,
            {"Quorvane", request.product, manifest_platform_key, *version, std::nullopt});
        !named)
        return std::unexpected("the package does not fit this manifest: " + named.error() +
                               " (sign it with --version " + *version + ")");

    // Read once, so the default pub_date and expires are exactly valid_days apart.
    const auto now = std::chrono::system_clock::now();
    // ordered_json keeps keys in the order they are added, which fixes their order in the text
    // that gets signed.
    nlohmann::ordered_json manifest;
    manifest["version"] = *version;
    manifest["notes"] =
        request.notes ? nlohmann::ordered_json(*request.notes) : nlohmann::ordered_json(nullptr);
    manifest["pub_date"] = request.pub_date.value_or(utc_rfc3339(now));
    if (request.valid_days < 1)
        return std::unexpected("a manifest must hold for at least a day, not " +
                               std::to_string(request.valid_days));
    // With valid_days at 30 the default is 720 hours after now. An expires given in the request
    // replaces it but does not skip the check above.
    manifest["expires"] = request.expires.value_or(utc_rfc3339(now + std::chrono::days(request.valid_days)));
    manifest["platforms"][manifest_platform_key] = {{"signature", request.signature_text},
                                                    {"url", request.url}};
    if (!request.deltas.empty()) {
        auto deltas = delta_entries(request.deltas, *version, request.product);
        if (!deltas) return std::unexpected(deltas.error());
        manifest["platforms"][manifest_platform_key]["deltas"] = std::move(*deltas);
    }
    // Zero is a real setting and differs from unset: 0 writes a percent of 0, unset writes no
    // rollout key.
    if (request.rollout_percent) {
        if (*request.rollout_percent < 0 || *request.rollout_percent > 100)
            return std::unexpected("the rollout must be a percentage from 0 to 100, not " +
                                   std::to_string(*request.rollout_percent));
        manifest["rollout"] = {{"percent", *request.rollout_percent}};
    }
    const std::string text = manifest.dump(2) + "\n";

    // Read back exactly what will be served, through the client's reader.
    auto read = updates::read_update_manifest(nlohmann::json::parse(text));
    if (!read)
        return std::unexpected("the client would refuse this manifest: " + read.error().display_text());
    if (!read->warnings.empty())
        return std::unexpected("the client would leave out part of this manifest: " + read->warnings.front());
    // The order matters: the at() calls rely on the contains test before them. The deltas are
    // compared by number only, and an unset rollout must read back as 100, the value expected from
    // the reader when the key is absent.
    if (!read->platforms || !read->platforms->contains(manifest_platform_key) ||
        read->version.to_string() != *version ||
        read->platforms->at(manifest_platform_key).signature != request.signature_text ||
        read->platforms->at(manifest_platform_key).deltas.size() != request.deltas.size() ||
        read->rollout_percent != request.rollout_percent.value_or(100))
        return std::unexpected("the client reads this manifest differently from what was meant");
    // Dates given in the request are copied into the manifest as they stand, so the client's
    // freshness test is run on the finished text with the current time.
    if (auto fresh = updates::check_manifest_freshness(*read, nlohmann::json::parse(text), updates::utc_now(),
                                                       std::nullopt);
        !fresh)
        return std::unexpected("the client would refuse this manifest: " + fresh.error().display_text());
    return text;
}

std::expected<SignedManifest, std::string> sign_release_manifest(const KeyPair& key,
                                                                 const ManifestRequest& request,
                                                                 std::string_view file_name,
                                                                 std::time_t timestamp) {
    auto text = release_manifest_text(request);
    if (!text) return std::unexpected(text.error());
    std::string comment = "timestamp:" + std::to_string(static_cast<long long>(timestamp));
    // A line break in the name would end the one-line comment; the name is
    // only for people, so such a name is left out.
    if (std::none_of(file_name.begin(), file_name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        comment += "\tfile:";
        comment += file_name;
    }
    // The last field matches the Prehashed algorithm used below. For product app the comment ends
    // in product:app, a tab and hashed.
    comment += "\tproduct:" + request.product + "\thashed";
    // bytes is a view into text, so text is copied and not moved into the result; the signature is
    // computed over that view after the copy.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    SignedManifest signed_manifest{*text,
                                   signature_file_text(key, bytes, comment, SignatureAlgorithm::Prehashed)};
    // Checks the copies that are handed out, not the inputs to the signing.
    if (auto verified =
            updates::verify_manifest_signature(signed_manifest.manifest, signed_manifest.signature_file,
                                               public_key_setting_text(key.public_part()));
        !verified)
        return std::unexpected("the new manifest signature does not verify: " +
                               verified.error().display_text());
    return signed_manifest;
}

std::expected<void, std::string> write_signed_manifest(const SignedManifest& manifest,
                                                       const std::filesystem::path& output) {
    // A client that checks between the two writes meets a new file beside
    // an old one and refuses the pair; its next check finds both new.
    if (auto written = write_file_atomically(with_suffix(output, updates::manifest_signature_suffix),
                                             manifest.signature_file, 0644, Overwrite::Allow);
        !written)
        return std::unexpected(written.error());
    // Reached only once the signature is written; if that failed, the manifest has not been
    // touched.
    return write_file_atomically(output, manifest.manifest, 0644, Overwrite::Allow);
}

// Accepts both files that sign_release_package writes. The .minisig text is trimmed, given back
// one line feed and encoded; the .sig text is only trimmed. Both end up as the same string.
std::expected<std::string, std::string> signature_text_from_file_text(std::string_view content) {
    const std::string_view text = shell::trim(content);
    if (text.empty()) return std::unexpected("the signature file is empty");
    std::string signature_text;
    if (text.starts_with("untrusted comment:")) {
        std::string file(text);
        file += '\n';
        signature_text = encode_base64(file);
    } else {
        signature_text = std::string(text);
    }
    // Only the form is tested here; no key is involved, so the signature may still fail
    // verification.
    if (auto parsed = parse_signature_text(signature_text); !parsed) return std::unexpected(parsed.error());
    return signature_text;
}

std::expected<std::string, std::string> verify_release_package(std::span<const std::uint8_t> package,
                                                               std::string_view signature_text,
                                                               std::string_view public_key_text) {
    if (auto verified = updates::verify_update_signature(package, signature_text, public_key_text); !verified)
        return std::unexpected(verified.error().display_text());
    // The comment is parsed out only after verification succeeded, so a caller never gets a
    // comment from a signature that failed.
    auto signature = parse_signature_text(signature_text);
    if (!signature) return std::unexpected(signature.error());
    return signature->trusted_comment;
}

}  // namespace quorvane::release
