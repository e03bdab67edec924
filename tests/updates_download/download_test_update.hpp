#pragma once

// What the download tests ask for: the update a check would hand over for a
// package at `url`, trusting the test CA, with `waits` before each retry
// (none: one attempt only); and the hash a download must report.

#include <chrono>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "updates/signature/package_digest.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates::download_testing {

inline AvailableUpdate update_for(const std::string& url, std::vector<std::chrono::milliseconds> waits = {}) {
    AvailableUpdate update;
    update.version = "0.2.0";
    update.package_name = "Quorvane";
    update.download_url = url;
    update.http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
    update.http.limits.retry_waits = std::move(waits);
    return update;
}

inline PackageHash hash_of(std::string_view bytes) {
    return package_hash({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace quorvane::updates::download_testing
