// The update manifest reader and version ordering. Input: a version line, a
// second version line, then the manifest text.
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "updates/check/semantic_version.hpp"
#include "updates/check/update_manifest.hpp"

// A broken property aborts the process through `require`, which is what makes it a finding. Input
// that is merely refused ends in a plain return of 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvane::fuzzing::require;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Only the first two newlines split, so the manifest text keeps its own. Parts that are
    // missing come back empty: "1.0" alone gives "1.0", "" and "".
    const auto parts = quorvane::fuzzing::split_lines(input, 3);

    const auto left = quorvane::updates::parse_version_lenient_prefix(parts[0]);
    const auto right = quorvane::updates::parse_semantic_version(parts[1]);
    if (left) {
        require(quorvane::updates::compare_versions(*left, *left) == 0, "a version equals itself");
        // What a version prints reads back as the same version.
        const auto again = quorvane::updates::parse_semantic_version(left->to_string());
        // The left version came through the lenient parser but is read back by the other one, so
        // whatever leniency accepted must print in a form `parse_semantic_version` takes.
        require(again.has_value() && *again == *left, "a version's text reads back as itself");
    }
    if (left && right) {
        const auto forward = quorvane::updates::compare_versions(*left, *right);
        const auto backward = quorvane::updates::compare_versions(*right, *left);
        require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0),
                "the ordering is antisymmetric");
    }

    // With exceptions off, malformed JSON comes back as a discarded value instead of a throw that
    // would end the run.
    const auto body = nlohmann::json::parse(parts[2], nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return 0;
    const auto manifest = quorvane::updates::read_update_manifest(body);
    if (manifest) {
        require(manifest->platforms.has_value() || (manifest->url && manifest->signature),
                "a manifest has a form");
    } else {
        require(!manifest.error().text.empty(), "a refused manifest says why");
    }
    return 0;
}
