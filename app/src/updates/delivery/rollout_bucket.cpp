/*
 * Gives an installation a lasting number from 0 to 99, read from its state file or drawn once, and
 * compares it with a rollout's percentage.
 */
#include "updates/delivery/rollout_bucket.hpp"

#include <random>

#include "updates/delivery/state_file.hpp"

namespace quorvane::updates {

namespace {
std::filesystem::path bucket_file(const std::filesystem::path& state_folder) {
    return state_folder / "rollout-bucket.json";
}
}  // namespace

int draw_rollout_bucket() {
    std::random_device source;
    // Both bounds are inclusive, so there are exactly 100 buckets.
    return std::uniform_int_distribution<int>(0, 99)(source);
}

int rollout_bucket(const std::filesystem::path& state_folder, const std::function<int()>& draw) {
    const std::filesystem::path file = bucket_file(state_folder);
    if (const auto kept = read_state_file(file)) {
        const auto bucket = kept->find("bucket");
        if (kept->is_object() && bucket != kept->end() && bucket->is_number_unsigned() &&
            bucket->get<std::uint64_t>() < 100)
            return static_cast<int>(bucket->get<std::uint64_t>());
    }
    const int drawn = draw();
    (void)write_state_file(file, {{"bucket", drawn}});
    return drawn;
}

// Strictly less: 25 percent takes buckets 0 to 24, 0 percent takes none and 100 percent takes all.
bool rollout_offers(int bucket, int percent, bool manual) { return manual || bucket < percent; }

}  // namespace quorvane::updates
