#pragma once

// Signs update packages with the minisign command and a key pair generated
// for the test, in a temporary folder removed afterwards.

#include <filesystem>
#include <string>

namespace quorvane::updates::testing {

class MinisignSigner {
public:
    MinisignSigner();
    ~MinisignSigner();
    MinisignSigner(const MinisignSigner&) = delete;
    MinisignSigner& operator=(const MinisignSigner&) = delete;

    // The public key file's contents, base64-encoded as the update settings hold it.
    std::string public_key_base64() const;
    // The signature file's contents for `package`, base64-encoded as the manifest holds it.
    std::string sign_base64(const std::string& package) const;

private:
    std::filesystem::path folder_;
};

std::string base64_encode(const std::string& bytes);

}  // namespace quorvane::updates::testing
