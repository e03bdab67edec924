// The local pages' asset table: a request path looked up in a table whose
// last entry holds bytes from the input instead of real Brotli data. Input:
// the request path "\n" those bytes.
#include <quorvane/testing/brotli.hpp>
#include <shell/assets.hpp>
#include <string>
#include <vector>

#include "fuzz_support.hpp"

using quorvane::testing::brotli_compress;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvane::fuzzing::require;
    static const auto index = brotli_compress("<!doctype html><title>index</title>");
    static const auto page = brotli_compress("<svg xmlns='http://www.w3.org/2000/svg'/>");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = quorvane::fuzzing::split_lines(input, 2);
    const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(parts[1].data()), parts[1].size());

    const shell::AssetTable table({{"/index.html", index}, {"/icon.svg", page}, {"/raw.bin", raw}});
    const auto served = table.serve(parts[0]);
    if (served) require(!served->mime_type.empty(), "every served file has a type");
    // The table without the index answers every path with an error, never a crash.
    const shell::AssetTable bare({{"/raw.bin", raw}});
    (void)bare.serve(parts[0]);
    return 0;
}
