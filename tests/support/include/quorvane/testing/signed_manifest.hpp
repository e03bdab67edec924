#pragma once

// An update manifest served the way a release serves it: the manifest at
// its path and its minisign signature file beside it, at the same path
// with ".minisig" added.
//
//   quorvane::testing::serve_signed_manifest(server, "/latest.json", body, signer);

#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <string>
#include <string_view>

namespace quorvane::testing {

// The dates a signed manifest must carry, as members to open a JSON object
// with: a publication time in the past and an expiry far ahead, for tests
// that are not about either.
inline constexpr std::string_view fresh_manifest_dates =
    R"("pub_date":"2025-03-01T12:00:00Z","expires":"2100-01-01T00:00:00Z",)";

// The minisign signature file of `body`, made by `signer`.
std::string manifest_signature_file(const MinisignSigner& signer, std::string_view body);

void serve_signed_manifest(LocalServer& server, const std::string& path, const std::string& body,
                           const MinisignSigner& signer);

}  // namespace quorvane::testing
