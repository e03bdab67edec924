// The package buffer keeps every byte in order across its growth steps.
#include "updates/download/package_buffer.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace quorvane::updates {
namespace {

TEST(PackageBuffer, KeepsPiecesOfEverySizeInOrderAcrossGrowth) {
    // Piece sizes chosen to land on, just under and just over growth steps.
    const std::vector<std::size_t> sizes = {1, 0, 65535, 1, 2, 131072, 7, 300000, 1 << 20, 3};
    PackageBuffer buffer;
    std::vector<std::uint8_t> expected;
    std::uint8_t next = 0;
    for (auto size : sizes) {
        std::vector<std::uint8_t> piece(size);
        for (auto& b : piece) b = next++;
        buffer.append(piece);
        expected.insert(expected.end(), piece.begin(), piece.end());
        ASSERT_EQ(buffer.size(), expected.size());
    }
    EXPECT_TRUE(buffer == expected);
}

TEST(PackageBuffer, MovesOwnershipAndStartsEmpty) {
    PackageBuffer empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.bytes().empty());

    PackageBuffer first;
    const std::vector<std::uint8_t> bytes = {'M', 'Z', 1, 2, 3};
    first.append(bytes);
    PackageBuffer second = std::move(first);
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_TRUE(second == bytes);

    PackageBuffer third;
    third.append(std::vector<std::uint8_t>{9});
    third = std::move(second);
    EXPECT_TRUE(third == bytes);
    std::span<const std::uint8_t> view = third;
    EXPECT_EQ(view.size(), bytes.size());
    EXPECT_EQ(view[0], 'M');
}

}  // namespace
}  // namespace quorvane::updates
