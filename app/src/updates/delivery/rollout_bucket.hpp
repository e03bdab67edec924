#pragma once

// Staged rollouts: each installation draws once a bucket in [0, 100) and
// keeps it, so the same installations stay in the first few percent while
// a maker widens a rollout.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace quorvane::updates {

// Uniform in [0, 100), from the system's random source.
int draw_rollout_bucket();

// The bucket kept in the folder, drawn with `draw` and kept when there is
// none yet or the kept one is damaged. When it cannot be kept the drawn one
// is still answered: the next run draws again, which is no worse.
int rollout_bucket(const std::filesystem::path& state_folder,
                   const std::function<int()>& draw = draw_rollout_bucket);

// A manual check always offers; an automatic one only inside the rollout.
bool rollout_offers(int bucket, int percent, bool manual);

}  // namespace quorvane::updates
