/*
 * Exercises the rules that decide whether an update is offered and which package delivers it. A
 * bucket drawn once and kept in a file is compared with a rollout percentage. A hand-off is
 * written as a record and judged on a later review by the version then running, and a failure
 * leaves marks that steer the next choice between delta and full package. The tests drive that
 * cycle in order, write, review, then read the marks, passing draws and times in by hand so that
 * results don't depend on chance or the clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "updates/delivery/hand_off_record.hpp"
#include "updates/delivery/package_choice.hpp"
#include "updates/delivery/rollout_bucket.hpp"
#include "updates/delivery/state_file.hpp"

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;

class ScratchState : public ::testing::Test {
protected:
    ScratchState() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-delivery-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so the buffer must be
        // writable, and the pattern is a real path only after the call succeeds. Throwing here
        // keeps the test body from running without a folder.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
        root_ = pattern;
    }
    ~ScratchState() override { fs::remove_all(root_); }

    // Not created beforehand: the rules create it when they first write.
    fs::path folder() const { return root_ / "updates"; }
    // Creates the folder first, so a test can plant a file before any rule has run. The temporary
    // stream closes at the end of its statement, so the text is on disk when this returns.
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories(folder());
        std::ofstream(folder() / name, std::ios::binary) << text;
    }

    fs::path root_;
};

using RolloutBucket = ScratchState;

TEST_F(RolloutBucket, IsDrawnOnceAndKept) {
    int draws = 0;
    const auto draw = [&] {
        ++draws;
        return 57;
    };
    EXPECT_EQ(rollout_bucket(folder(), draw), 57);
    // This source would give 3, so 57 can only come from what the first call stored.
    EXPECT_EQ(rollout_bucket(folder(), [] { return 3; }), 57);
    EXPECT_EQ(draws, 1);
#ifndef _WIN32
    // The mask drops bits such as setgid, which a folder may inherit from its parent, and leaves
    // only the read, write and execute bits to compare.
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

TEST_F(RolloutBucket, ADamagedBucketIsDrawnAgain) {
    // Besides broken JSON, these are well-formed values of the wrong shape or range: 100 is one
    // past the highest bucket, and a bare 57 or [57] is no object.
    for (const char* damaged : {"", "57", R"({"bucket":100})", R"({"bucket":-1})", R"({"bucket":"5"})",
                                R"({"bucket":5.5})", "[57]", R"({"bucket":57)"}) {
        write("rollout-bucket.json", damaged);
        EXPECT_EQ(rollout_bucket(folder(), [] { return 12; }), 12) << damaged;
        // 99 is a valid bucket too, so getting 12 again shows that the replacement was saved over
        // the damaged file.
        EXPECT_EQ(rollout_bucket(folder(), [] { return 99; }), 12) << damaged;
    }
}

// If 100 could also come up, evenly with the rest, 2000 draws would miss it about twice in a
// billion runs.
TEST(RolloutBucketDraw, StaysInsideTheRange) {
    for (int i = 0; i < 2000; ++i) {
        const int bucket = draw_rollout_bucket();
        ASSERT_GE(bucket, 0);
        ASSERT_LT(bucket, 100);
    }
}

TEST(RolloutRule, AutomaticChecksOfferOnlyInsideTheRolloutManualOnesAlways) {
    struct Case {
        int bucket, percent;
        bool automatic;
    };
    // A bucket is inside when it is below the percentage: at 50, bucket 49 is in and 50 is out. So
    // 0 percent admits nobody, not even bucket 0, and 100 percent admits bucket 99.
    for (const Case& test : std::vector<Case>{{57, 50, false},
                                              {49, 50, true},
                                              {50, 50, false},
                                              {0, 0, false},
                                              {0, 1, true},
                                              {99, 100, true}}) {
        EXPECT_EQ(rollout_offers(test.bucket, test.percent, false), test.automatic)
            << test.bucket << " " << test.percent;
        EXPECT_TRUE(rollout_offers(test.bucket, test.percent, true)) << test.bucket << " " << test.percent;
    }
}

using HandOffRecords = ScratchState;

constexpr std::int64_t start = 1'800'000'000;

// The record always goes from 0.1.0 to 0.2.0, so the running version given to the review decides
// the outcome: 0.1.0 means it failed, 0.2.0 that it took. A failed ASSERT leaves only this helper,
// not the calling test.
void hand_off(const fs::path& folder, HandOffKind kind, std::int64_t time = start) {
    ASSERT_TRUE(write_hand_off_record(folder, {"0.1.0", "0.2.0", kind, time}).has_value());
}

AvailableUpdate offer_with_deltas(std::vector<DeltaPackage> deltas, std::string running = "0.1.0") {
    AvailableUpdate update;
    update.version = "0.2.0";
    update.current_version = std::move(running);
    update.download_url = "https://a.test/full.exe";
    update.signature = "full";
    update.deltas = std::move(deltas);
    return update;
}

const DeltaPackage delta_from_0_1_0{"0.1.0", "https://a.test/delta.exe", "delta", 1000};

TEST_F(HandOffRecords, AFailedDeltaLeadsTheNextOfferToTheFullPackage) {
    // Nothing has been written yet, so the marks are empty and the delta is free to be chosen.
    const auto before =
        choose_delta(offer_with_deltas({delta_from_0_1_0}), failed_hand_offs(folder(), "0.2.0"));
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->url, delta_from_0_1_0.url);

    hand_off(folder(), HandOffKind::Delta);
    const auto outcome = review_last_hand_off(folder(), "0.1.0", start + 60);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->record.kind, HandOffKind::Delta);
    EXPECT_EQ(outcome->record.from_version, "0.1.0");
    EXPECT_EQ(outcome->record.to_version, "0.2.0");
    EXPECT_EQ(outcome->record.time, start);
    EXPECT_TRUE(outcome->marks.delta_failed);
    EXPECT_EQ(outcome->marks.full_failures_in_a_row, 0);

    // Read back from the folder rather than taken from the outcome, which shows that the review
    // stored the marks.
    const FailedHandOffs marks = failed_hand_offs(folder(), "0.2.0");
    EXPECT_TRUE(marks.delta_failed);
    AvailableUpdate next = offer_with_deltas({delta_from_0_1_0});
    EXPECT_FALSE(choose_delta(next, marks).has_value());
    // A failed delta doesn't pause the offer, because the full package is still untried.
    EXPECT_FALSE(automatic_offer_paused(marks, start + 120));
    // The record is judged once.
    EXPECT_FALSE(review_last_hand_off(folder(), "0.1.0", start + 120).has_value());
    // Marks belong to one offered version only.
    EXPECT_FALSE(failed_hand_offs(folder(), "0.3.0").delta_failed);
}

TEST_F(HandOffRecords, TwoFailedFullPackagesPauseTheAutomaticOfferForADay) {
    hand_off(folder(), HandOffKind::Full);
    auto first = review_last_hand_off(folder(), "0.1.0", start + 10);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->marks.full_failures_in_a_row, 1);
    EXPECT_FALSE(automatic_offer_paused(failed_hand_offs(folder(), "0.2.0"), start + 20));

    hand_off(folder(), HandOffKind::Full, start + 30);
    auto second = review_last_hand_off(folder(), "0.1.0", start + 40);
    ASSERT_TRUE(second.has_value());
    const FailedHandOffs marks = failed_hand_offs(folder(), "0.2.0");
    EXPECT_EQ(marks.full_failures_in_a_row, 2);
    // The pause counts from the review that found the failure, start + 40, not from the hand-off
    // at start + 30. It ends exactly when the full pause has elapsed: one second earlier still
    // counts as paused.
    EXPECT_EQ(marks.last_full_failure, start + 40);
    EXPECT_TRUE(automatic_offer_paused(marks, start + 40));
    EXPECT_TRUE(automatic_offer_paused(marks, start + 40 + full_package_pause_seconds - 1));
    EXPECT_FALSE(automatic_offer_paused(marks, start + 40 + full_package_pause_seconds));
    // A clock set back does not make the pause last for ever.
    EXPECT_FALSE(automatic_offer_paused(marks, start - 3600));
}

TEST_F(HandOffRecords, AHandOffThatTookClearsTheMarks) {
    hand_off(folder(), HandOffKind::Delta);
    // Leaves a delta mark behind, without which the last check would pass with nothing to clear.
    ASSERT_TRUE(review_last_hand_off(folder(), "0.1.0", start).has_value());
    hand_off(folder(), HandOffKind::Full);
    const auto outcome = review_last_hand_off(folder(), "0.2.0", start + 60);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->failed);
    EXPECT_FALSE(failed_hand_offs(folder(), "0.2.0").delta_failed);
}

TEST_F(HandOffRecords, ADamagedRecordIsDroppedWithoutMarkingAnything) {
    for (const char* damaged : {"", "{", "[]", R"({"from":"0.1.0","to":"0.2.0","kind":"patch","time":1})",
                                R"({"from":"0.1.0","to":"0.2.0","kind":"delta"})",
                                R"({"from":1,"to":"0.2.0","kind":"delta","time":1})"}) {
        write("last-hand-off.json", damaged);
        EXPECT_FALSE(review_last_hand_off(folder(), "0.1.0", start).has_value()) << damaged;
        // The file goes even when it can't be understood, so a later review doesn't meet it again.
        EXPECT_FALSE(fs::exists(folder() / "last-hand-off.json")) << damaged;
        EXPECT_FALSE(failed_hand_offs(folder(), "0.2.0").delta_failed) << damaged;
    }
    // A record file grown beyond any real record is not even read.
    write("last-hand-off.json", std::string(1 << 20, ' '));
    EXPECT_FALSE(review_last_hand_off(folder(), "0.1.0", start).has_value());
}

TEST_F(HandOffRecords, NoRecordMeansNothingHappened) {
    EXPECT_FALSE(review_last_hand_off(folder(), "0.1.0", start).has_value());
    // Looking for a record must not create the folder.
    EXPECT_FALSE(fs::exists(folder()));
}

TEST(PackageChoice, TakesOnlyTheDeltaOverExactlyTheRunningVersion) {
    const DeltaPackage from_0_0_9{"0.0.9", "https://a.test/d9.exe", "d9", 10};
    const DeltaPackage from_build{"0.1.0+b7", "https://a.test/b7.exe", "b7", 10};
    struct Case {
        std::string running;
        std::vector<DeltaPackage> deltas;
        std::optional<std::string> chosen_url;
    };
    // Build metadata counts in the match, although semantic versioning ignores it when ordering:
    // 0.1.0 and 0.1.0+b7 don't accept each other's delta. A pre-release or unparsable running
    // version simply finds none.
    const std::vector<Case> cases{
        {"0.1.0", {from_0_0_9, delta_from_0_1_0}, "https://a.test/delta.exe"},
        {"0.0.9", {from_0_0_9, delta_from_0_1_0}, "https://a.test/d9.exe"},
        {"0.1.0", {from_0_0_9}, std::nullopt},
        {"0.1.0", {from_build}, std::nullopt},
        {"0.1.0+b7", {delta_from_0_1_0, from_build}, "https://a.test/b7.exe"},
        {"0.1.0-rc.1", {delta_from_0_1_0}, std::nullopt},
        {"not a version", {delta_from_0_1_0}, std::nullopt},
        {"0.1.0", {}, std::nullopt},
    };
    for (const Case& test : cases) {
        const auto chosen = choose_delta(offer_with_deltas(test.deltas, test.running), {});
        EXPECT_EQ(chosen.has_value(), test.chosen_url.has_value()) << test.running;
        // Both sides are tested before being dereferenced, so a mismatch is reported above and the
        // loop goes on.
        if (chosen && test.chosen_url) {
            EXPECT_EQ(chosen->url, *test.chosen_url) << test.running;
        }
    }
}

TEST(PackageChoice, TakingADeltaChangesOnlyWhereTheBytesComeFrom) {
    AvailableUpdate update = offer_with_deltas({delta_from_0_1_0});
    update.pubkey = "key";
    update.installer_args = {"/X"};
    // Changes the offer in place: the address and signature come from the delta, while the
    // version, key and installer arguments stay those of the offer.
    take_delta(update, delta_from_0_1_0);
    EXPECT_EQ(update.download_url, "https://a.test/delta.exe");
    EXPECT_EQ(update.signature, "delta");
    EXPECT_EQ(update.version, "0.2.0");
    EXPECT_EQ(update.pubkey, "key");
    EXPECT_EQ(update.installer_args, std::vector<std::string>{"/X"});
}

}  // namespace
}  // namespace quorvane::updates
