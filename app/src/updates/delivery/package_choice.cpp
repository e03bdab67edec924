#include "updates/delivery/package_choice.hpp"

#include "updates/check/semantic_version.hpp"

namespace quorvane::updates {

std::optional<DeltaPackage> choose_delta(const AvailableUpdate& update, const FailedHandOffs& marks) {
    if (marks.delta_failed) return std::nullopt;
    auto running = parse_semantic_version(update.current_version);
    if (!running) return std::nullopt;
    for (const DeltaPackage& delta : update.deltas) {
        auto from = parse_semantic_version(delta.from_version);
        // Build metadata counts: a delta checks every file's hash, and a
        // different build of the same version has different files.
        if (from && *from == *running) return delta;
    }
    return std::nullopt;
}

void take_delta(AvailableUpdate& update, const DeltaPackage& delta) {
    update.download_url = delta.url;
    update.signature = delta.signature;
    update.delta_from = delta.from_version;
}

}  // namespace quorvane::updates
