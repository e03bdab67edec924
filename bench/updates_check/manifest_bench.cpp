/*
 * Measures the parts of an update check that need no network: reading a manifest, with and without
 * the JSON parsing, and comparing two versions. Both manifest benchmarks use the same generated
 * text, so the difference between their times shows the cost of parsing.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "updates/check/semantic_version.hpp"
#include "updates/check/update_manifest.hpp"

namespace {

using namespace quorvane::updates;

// Builds a manifest with the given number of entries, each with a 400-character signature. For 2
// the keys are platform-0 and platform-1, with a comma before the second only.
std::string platform_manifest(int platforms) {
    std::string text =
        R"({"version":"v1.4.0","notes":"Release notes","pub_date":"2025-03-01T12:00:00.123+03:00","platforms":{)";
    for (int i = 0; i < platforms; ++i) {
        if (i > 0) text += ",";
        text += "\"platform-" + std::to_string(i) + R"(":{"url":"https://downloads.quorvane.ru/desktop/)" +
                std::to_string(i) + R"(/Quorvane-1.4.0-setup.exe","signature":")" + std::string(400, 'A') +
                "\"}";
    }
    return text + "}}";
}

void BM_ParseAndReadManifest(benchmark::State& state) {
    const std::string text = platform_manifest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto manifest = read_update_manifest(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(manifest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndReadManifest)->Arg(1)->Arg(8)->Arg(64);

void BM_ReadParsedManifest(benchmark::State& state) {
    // Parsed once outside the loop, so only the reading is timed.
    const nlohmann::json value = nlohmann::json::parse(platform_manifest(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto manifest = read_update_manifest(value);
        benchmark::DoNotOptimize(manifest);
    }
}
BENCHMARK(BM_ReadParsedManifest)->Arg(1)->Arg(8)->Arg(64);

void BM_ParseAndCompareVersions(benchmark::State& state) {
    for (auto _ : state) {
        // The versions differ only late, at rc.12 against rc.9. Semantic versioning compares these
        // as numbers, so 12 is the newer, though as text "12" sorts before "9"; the build part
        // after the plus does not affect the order.
        auto offered = parse_version_lenient_prefix("v1.4.0-rc.12+build.2025.03.01");
        auto current = parse_semantic_version("1.4.0-rc.9");
        bool newer = *offered > *current;
        benchmark::DoNotOptimize(newer);
    }
}
BENCHMARK(BM_ParseAndCompareVersions);

}  // namespace
