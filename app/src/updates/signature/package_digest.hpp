#pragma once

// BLAKE2b-512 of a package, taken piece by piece as the pieces arrive. A
// prehashed minisign signature signs this hash; taking it while each piece
// is still in the processor's cache spares a second pass over hundreds of
// MiB that no longer are.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>

namespace quorvane::updates {

using PackageHash = std::array<std::uint8_t, 64>;

class PackageDigest {
public:
    PackageDigest();

    void add(std::span<const std::uint8_t> piece);
    // Ends the digest; add must not be called afterwards.
    PackageHash finish();
    // The hash of what was added so far; adding may go on.
    PackageHash peek() const;

private:
    crypto_generichash_state state_{};
};

// The same hash in one go.
PackageHash package_hash(std::span<const std::uint8_t> package);

}  // namespace quorvane::updates
