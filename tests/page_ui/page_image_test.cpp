/*
 * Checks what raw pixels and byte lists from a page must satisfy before they are used: a table of
 * sizes goes through image_from_rgba and a range of JSON values through bytes_from_json.
 */
#include "core/page_image.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(PageImage, RawPixelsMustMatchTheirSizeAndStayWithinTheLimits) {
    ImageLimits limits{16, 1024};
    struct Case {
        std::int64_t width, height;
        std::size_t bytes;
        std::string error;
    };
    // At four bytes a pixel 2 × 3 needs 24 and 16 × 16 needs 1024. The last height, 1LL << 40,
    // would be 0 if cut to 32 bits, so its message shows that the full value reached the check.
    for (const auto& c : {
             Case{2, 3, 24, ""},
             Case{16, 16, 1024, ""},
             Case{2, 3, 23, "an RGBA image of 2 × 3 pixels has 24 bytes, not 23"},
             Case{0, 3, 0, "an image must be at least 1 × 1 pixels"},
             Case{-1, -1, 4, "an image must be at least 1 × 1 pixels"},
             Case{17, 1, 68, "an image may be at most 16 × 16 pixels, not 17 × 1"},
             Case{1, 1LL << 40, 4, "an image may be at most 16 × 16 pixels, not 1 × 1099511627776"},
         }) {
        auto made = image_from_rgba(std::vector<std::uint8_t>(c.bytes, 1), c.width, c.height, limits);
        if (c.error.empty()) {
            ASSERT_TRUE(made) << made.error().message;
            EXPECT_EQ(made->width, c.width);
            EXPECT_EQ(made->rgba.size(), c.bytes);
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error().message, c.error);
        }
    }
}

TEST(PageImage, BytesFromPageJson) {
    using nlohmann::json;
    EXPECT_EQ(bytes_from_json(json::array({0, 255, 7.0}), 10, "bytes").value(),
              (std::vector<std::uint8_t>{0, 255, 7}));
    // A number counts as a byte if it is whole and within 0 to 255, however it is written: 7.0
    // passes above while 1.5 is refused here.
    for (const auto& bad : {json("AAAA"), json::object({{"0", 1}}), json::array({256}), json::array({-1}),
                            json::array({1.5}), json::array({"1"}), json::array({nullptr}),
                            json::array({json::array({1})}), json::array({1e300})}) {
        auto decoded = bytes_from_json(bad, 10, "bytes");
        EXPECT_FALSE(decoded) << bad.dump();
    }
    // Eleven valid bytes, so it is the count alone that gets refused.
    auto long_one = bytes_from_json(json(std::vector<int>(11, 1)), 10, "bytes");
    ASSERT_FALSE(long_one);
    EXPECT_EQ(long_one.error().message, "argument \"bytes\" holds 11 bytes; at most 10 are accepted");
}

}  // namespace
}  // namespace shell
