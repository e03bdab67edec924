// Verification of a package of a few megabytes, as after a download: the
// prehashed form hashes the package once with BLAKE2b and signs the hash;
// the legacy form runs Ed25519 over the whole package.

#include <benchmark/benchmark.h>

#include <vector>

#include "minisign_texts.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace {

void verify_package(benchmark::State& state, bool prehashed) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> package(size);
    randombytes_buf(package.data(), package.size());
    const quorvane::bench::MinisignKeyPair keys;
    const std::string signature = quorvane::bench::encode_base64(keys.signature_file(package, prehashed));
    const std::string pubkey = quorvane::bench::encode_base64(keys.public_key_file());

    for (auto _ : state) {
        auto result = quorvane::updates::verify_update_signature(package, signature, pubkey);
        if (!result) state.SkipWithError(result.error().text.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void prehashed(benchmark::State& state) { verify_package(state, true); }
void legacy(benchmark::State& state) { verify_package(state, false); }

BENCHMARK(prehashed)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(legacy)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
