#pragma once

// A manifest's signature is a minisign signature file served beside it, so
// that two static files on any web server publish a signed manifest: for
// https://host/downloads/desktop/latest.json it is
// https://host/downloads/desktop/latest.json.minisig. The name is made from
// the path alone, so an endpoint with a query keeps its query:
// https://host/update?v=0.1.0 is signed by https://host/update.minisig?v=0.1.0.

#include <expected>
#include <string>
#include <string_view>

#include "updates/update_types.hpp"

namespace quorvane::updates {

inline constexpr std::string_view manifest_signature_suffix = ".minisig";

// Where the signature of the manifest at `manifest_url` lies.
std::string manifest_signature_url(std::string_view manifest_url);

// Checks the manifest's exact bytes against the signature file's text and
// the compiled-in public key (base64 of a minisign public key file).
std::expected<void, UpdateError> verify_manifest_signature(std::string_view manifest_body,
                                                           std::string_view signature_file,
                                                           std::string_view pubkey_base64);

}  // namespace quorvane::updates
