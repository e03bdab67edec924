#pragma once

// A delta is taken only over exactly its base version and only while it
// has not failed for this offer; everything else takes the full package.
// Taking it swaps the address and signature alone, so the download, the
// key, the checks and the hand-off stay those of the full package.

#include <optional>

#include "updates/delivery/hand_off_record.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

std::optional<DeltaPackage> choose_delta(const AvailableUpdate& update, const FailedHandOffs& marks);

void take_delta(AvailableUpdate& update, const DeltaPackage& delta);

}  // namespace quorvane::updates
