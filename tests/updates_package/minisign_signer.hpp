#pragma once

// Keys and signatures made by the Debian `minisign` command, an independent
// signer, in a private temporary folder.

#include "test_files.hpp"

#include <string>
#include <string_view>

namespace quorvane::updates::testing {

class MinisignSigner {
public:
    MinisignSigner();

    // Base64 of the public key file's text, as the configuration holds it.
    std::string pubkey_base64() const;
    std::string pubkey_file_text() const;

    // Signs the bytes and returns the signature file's text.
    std::string sign(std::span<const std::uint8_t> package, bool prehashed,
                     std::string_view trusted_comment = "timestamp:1700000000\tfile:package") const;

private:
    TempDir dir_;
};

}  // namespace quorvane::updates::testing
