// Pictures pages send, decoded with Qt's readers within each call's limits.
#include "qt/page_image_decoder.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <cstdint>
#include <string>
#include <vector>

namespace shell::qt {
namespace {

// The picture is encoded into an in-memory buffer, so no file is needed. The bytes are copied into
// a vector because the QByteArray ends with the function.
std::vector<std::uint8_t> png(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

// Works bit by bit with the reversed polynomial, starting from all ones and inverting at the end,
// which is the CRC-32 that PNG chunks carry.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - 1u is all ones and 0u - 0u is zero, so the polynomial is mixed in exactly when the
        // low bit is set.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims a size its few bytes could never hold.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
    auto bytes = png(1, 1);
    // The IHDR chunk: its type at 12, width and height at 16 and 20, its
    // checksum (over type and data, 17 bytes) at 29.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    // Must come after both sizes are written, as they lie inside the 17 bytes it covers (12 to
    // 28). With a stale checksum the header could be refused as damaged before its claimed size
    // counts.
    qToBigEndian(crc32(bytes.data() + 12, 17), bytes.data() + 29);
    return bytes;
}

TEST(PageImageDecoder, LimitsHoldForTheirOwnCallOnly) {
    const int shared_limit = QImageReader::allocationLimit();
    const ImageLimits page_limits;  // 1024 pixels a side
    const ImageLimits larger{4096, page_limits.max_encoded_bytes};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ImageLimits limits;
        std::string refusal;  // empty: decoded
    };
    // The 2000 × 1 picture is refused under the page's limits and then accepted under the larger
    // ones, so a limit left over from an earlier call would show.
    for (const auto& c : std::vector<Case>{
             {"a small PNG", png(16, 8), page_limits, ""},
             {"too wide for a page", png(2000, 1), page_limits,
              "an image may be at most 1024 × 1024 pixels, not 2000 × 1"},
             {"the same picture under a larger limit", png(2000, 1), larger, ""},
             {"a header claiming a huge picture", png_claiming(100000, 100000), larger,
              "an image may be at most 4096 × 4096 pixels, not 100000 × 100000"},
             {"not a picture",
              {'G', 'I', 'F', '8', '9', 'a', 0, 0},
              page_limits,
              "the bytes are not a PNG, ICO or JPEG image"},
             {"nothing at all", {}, page_limits, "the bytes are not a PNG, ICO or JPEG image"},
         }) {
        auto decoded = decode_page_image(c.bytes, c.limits);
        if (c.refusal.empty()) {
            ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().message;
            // Four bytes a pixel: 16 × 8 gives 512. The width is widened first so that the product
            // is computed in std::size_t.
            EXPECT_EQ(decoded->rgba.size(), std::size_t{decoded->width} * decoded->height * 4) << c.what;
        } else {
            ASSERT_FALSE(decoded) << c.what;
            EXPECT_EQ(decoded.error().message, c.refusal) << c.what;
        }
        EXPECT_EQ(QImageReader::allocationLimit(), shared_limit)
            << c.what << ": a page's call changed the limit every image reader of the process shares";
    }
}

}  // namespace
}  // namespace shell::qt
