/*
 * Signs a manifest and publishes it with its signature on a test server.
 */
#include <cstdint>
#include <quorvane/testing/signed_manifest.hpp>
#include <span>

namespace quorvane::testing {

// Signs the hashed form, with a trusted comment that names latest.json whatever path is served.
std::string manifest_signature_file(const MinisignSigner& signer, std::string_view body) {
    return signer.sign(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), true,
                       "timestamp:1700000000\tfile:latest.json");
}

void serve_signed_manifest(LocalServer& server, const std::string& path, const std::string& body,
                           const MinisignSigner& signer) {
    // Both files come from the same `body`, since one changed byte would invalidate the signature.
    server.serve_bytes(path, body, "application/json");
    server.serve_bytes(path + ".minisig", manifest_signature_file(signer, body), "text/plain");
}

}  // namespace quorvane::testing
