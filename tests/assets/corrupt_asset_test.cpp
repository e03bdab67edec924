// A damaged entry must fail its request rather than serve part of a file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compressed_table.hpp"

namespace {

using quorvane::testing::brotli_compress;
using quorvane::testing::CompressedTable;

std::string large_text() {
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) {
        text += "line " + std::to_string(i * 7919 % 100'003) + " of the page\n";
    }
    return text;
}

TEST(CorruptAsset, LargeBodiesComeBackWhole) {
    const std::string text = large_text();
    CompressedTable assets;
    assets.add("/index.html", text);

    const auto served = assets.table().serve("/");

    ASSERT_TRUE(served) << served.error().message;
    EXPECT_EQ(served->body, text);
}

// Half of a valid stream: a decoder may produce the start of the text from it but never reaches
// the end.
std::vector<std::uint8_t> truncated() {
    auto bytes = brotli_compress(large_text());
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// The stream itself is complete, so the whole page could be decoded; the two bytes left over must
// still make the entry fail.
std::vector<std::uint8_t> with_trailing_bytes() {
    auto bytes = brotli_compress("<p>page</p>");
    bytes.push_back(0x00);
    bytes.push_back(0x2a);
    return bytes;
}

TEST(CorruptAsset, IsAnErrorNotAPartialBody) {
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> damaged{
        {"truncated", truncated()},
        {"trailing bytes", with_trailing_bytes()},
        {"not brotli", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"empty", {}},
    };
    for (const auto& [what, bytes] : damaged) {
        CompressedTable assets;
        // An index page is present on purpose: a broken entry must give an error and not fall
        // through to it.
        assets.add("/index.html", "fallback").add_raw("/broken.html", bytes);

        const auto served = assets.table().serve("/broken.html");

        EXPECT_FALSE(served) << what << " was served as " << served->body.size() << " bytes";
    }
}

}  // namespace
