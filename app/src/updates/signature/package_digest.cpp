#include "updates/signature/package_digest.hpp"

#include <stdexcept>

namespace quorvane::updates {

static_assert(crypto_generichash_BYTES_MAX == std::tuple_size_v<PackageHash>);

PackageDigest::PackageDigest() {
    // Safe to repeat and to race: later calls only report that it already ran.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void PackageDigest::add(std::span<const std::uint8_t> piece) {
    crypto_generichash_update(&state_, piece.data(), piece.size());
}

PackageHash PackageDigest::finish() {
    PackageHash hash{};
    crypto_generichash_final(&state_, hash.data(), hash.size());
    return hash;
}

PackageHash PackageDigest::peek() const {
    crypto_generichash_state copy = state_;
    PackageHash hash{};
    crypto_generichash_final(&copy, hash.data(), hash.size());
    return hash;
}

PackageHash package_hash(std::span<const std::uint8_t> package) {
    PackageDigest digest;
    digest.add(package);
    return digest.finish();
}

}  // namespace quorvane::updates
