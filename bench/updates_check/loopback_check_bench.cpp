/*
 * Times complete update checks against a server on the loopback interface, over plain HTTP or
 * HTTPS, with the server, signed manifest and context built once before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/signed_manifest.hpp>
#include <quorvane/testing/test_tls.hpp>

#include "updates/check/check_for_update.hpp"

namespace {

using namespace quorvane::updates;
using quorvane::testing::LocalServer;
using quorvane::testing::Transport;

// Version 0.2.0 is above the context's 0.1.0, so each check has an update to offer.
const char* const manifest = R"({"version":"0.2.0","notes":"n","pub_date":"2025-03-01T12:00:00Z",
  "expires":"2100-01-01T00:00:00Z","platforms":{"windows-x86_64-nsis":{"url":"https://dl.test/q.exe","signature":"c2ln"}}})";

// A whole check: a new client, connection (and TLS handshake), request of
// the manifest and of its signature, their check, manifest reading and the
// decision.
void BM_CheckAgainstLoopback(benchmark::State& state) {
    // Held until the function returns, so proxy variables in the caller's environment cannot
    // divert the loopback requests.
    auto environment = quorvane::testing::ScopedEnvironment::without_proxy_variables();
    LocalServer server(state.range(0) == 0 ? Transport::Http : Transport::Https);
    const quorvane::testing::MinisignSigner signer;
    quorvane::testing::serve_signed_manifest(server, "/latest.json", manifest, signer);
    CheckContext context;
    context.settings.pubkey = signer.pubkey_base64();
    context.current_version = "0.1.0";
    context.package_name = "Quorvane";
    context.settings.endpoints = {server.url("/latest.json")};
    context.http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
    for (auto _ : state) {
        auto result = check_for_update(context, {});
        // An error and a successful check without an offer both end the run, since either would
        // time a different road.
        if (!result || !*result) {
            state.SkipWithError("the check did not offer the update");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}
// Wall-clock time counts the waits on the socket, which this thread's CPU time would miss.
BENCHMARK(BM_CheckAgainstLoopback)->ArgName("https")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
