#pragma once

// Keys and signatures made by the Debian `minisign` command, an independent
// signer: a key pair of the test's own (no password) in a private folder
// removed afterwards.

#include <cstdint>
#include <quorvane/testing/temp_folder.hpp>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::testing {

class MinisignSigner {
public:
    MinisignSigner();

    // The public key file's text, and its base64 as the update settings hold it.
    std::string pubkey_file_text() const;
    std::string pubkey_base64() const;

    // Signs the bytes (prehashed, or the legacy whole-message form) and
    // returns the signature file's text.
    std::string sign(std::span<const std::uint8_t> package, bool prehashed = true,
                     std::string_view trusted_comment = "timestamp:1700000000\tfile:package") const;
    // A prehashed signature file's text, base64-encoded as the manifest holds it.
    std::string sign_base64(std::string_view package) const;
    // The same, with a trusted comment that names the release as the client
    // requires (see release_comment).
    std::string sign_release_base64(std::string_view package, std::string_view version) const;

    // The words of a release of ru.quorvane.desktop for windows-x86_64-nsis.
    static std::string release_comment(std::string_view version);

private:
    TempFolder folder_;
};

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

}  // namespace quorvane::testing
