#pragma once

#include <sodium.h>

#include "release/secret_key_file.hpp"

namespace quorvane::release {

// libsodium's "interactive" limits: a key the tests encrypt and read back in
// milliseconds. The release tool itself always writes the sensitive ones,
// and reads whatever a file records.
inline KdfLimits cheap_kdf_limits() {
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE};
}

}  // namespace quorvane::release
