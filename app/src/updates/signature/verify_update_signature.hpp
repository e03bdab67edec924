#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "updates/signature/minisign.hpp"
#include "updates/signature/package_digest.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// Checks a package against the base64 text of its minisign signature file
// and the base64 text of the trusted public key file. Touches nothing but
// memory, so a failure leaves no trace. A prehashed signature is checked
// against `hash` when the caller took the package's BLAKE2b-512 already
// (it must be the hash of exactly `package`), else against a fresh one.
std::expected<void, UpdateError> verify_update_signature(
    std::span<const std::uint8_t> package, std::string_view signature_base64, std::string_view pubkey_base64,
    const std::optional<PackageHash>& hash = std::nullopt);

// The trusted key and the package's signature, read once and checked to
// belong together, before the package is downloaded; the download's digest
// and the check both take it.
struct UpdateSignature {
    MinisignPublicKey key;
    MinisignSignature signature;

    bool prehashed() const { return signature.prehashed(); }
};

// The key first, then the signature, then their key ids: the first failure
// is the one reported, with the texts verify_update_signature gives.
std::expected<UpdateSignature, UpdateError> parse_update_signature(std::string_view signature_base64,
                                                                   std::string_view pubkey_base64);

// The same for a minisign signature file's own text (not base64), as it
// lies beside a file on a server.
std::expected<UpdateSignature, UpdateError> parse_signature_file(std::string_view signature_file,
                                                                 std::string_view pubkey_base64);

// A signature file's text read as signed by `key`.
std::expected<UpdateSignature, UpdateError> pair_with_key(MinisignPublicKey key,
                                                          std::string_view signature_file);

// Checks a package against a signature read before. `hash` is its
// BLAKE2b-512, which a prehashed signature signs; `package` is needed only
// for a signature over the bytes themselves and may be empty otherwise.
std::expected<void, UpdateError> check_update_signature(const UpdateSignature& signature,
                                                        std::span<const std::uint8_t> package,
                                                        const std::optional<PackageHash>& hash);

// The text for a key or signature whose decoded bytes are not UTF-8.
std::string undecodable_signature_text(std::string_view base64_text);

}  // namespace quorvane::updates
