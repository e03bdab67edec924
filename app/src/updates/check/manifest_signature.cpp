/*
 * Builds the signature's URL from the manifest's, and checks the manifest's bytes against the
 * signature file. The two functions share no state: the caller brings both texts. The check parses
 * the signature file with the public key first, and tests the bytes once that has worked.
 */
#include "updates/check/manifest_signature.hpp"

#include <cstdint>
#include <span>

#include "updates/signature/verify_update_signature.hpp"

namespace quorvane::updates {

std::string manifest_signature_url(std::string_view manifest_url) {
    const std::size_t scheme_end = manifest_url.find("://");
    const std::size_t path_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const std::size_t path_end = manifest_url.find_first_of("?#", path_start);
    // Without a query or fragment the cut is the URL's end. `a.json?v=1` has no scheme, is cut at
    // 6 and becomes `a.json.minisig?v=1`.
    const std::size_t cut = path_end == std::string_view::npos ? manifest_url.size() : path_end;
    std::string url(manifest_url.substr(0, cut));
    url += manifest_signature_suffix;
    url += manifest_url.substr(cut);
    return url;
}

std::expected<void, UpdateError> verify_manifest_signature(std::string_view manifest_body,
                                                           std::string_view signature_file,
                                                           std::string_view pubkey_base64) {
    // Both failures below, a file that does not parse and a check that fails, leave as
    // ManifestTrust, whatever kind they came with.
    const auto trusted = [](const UpdateError& error) {
        return std::unexpected(UpdateError{UpdateErrorKind::ManifestTrust,
                                           "The update manifest's signature does not hold: " + error.text});
    };
    const auto signature = parse_signature_file(signature_file, pubkey_base64);
    if (!signature) return trusted(signature.error());
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(manifest_body.data()), manifest_body.size());
    if (auto checked = check_update_signature(*signature, bytes, std::nullopt); !checked)
        return trusted(checked.error());
    return {};
}

}  // namespace quorvane::updates
