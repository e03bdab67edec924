#include "qt/page_image_decoder.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstring>

namespace shell::qt {

Result<Icon> decode_page_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "ico" && format != "jpeg" && format != "jpg")
        return fail("the bytes are not a PNG, ICO or JPEG image");
    // These readers state the size from the header; a picture that does not
    // is refused rather than decoded blind. The size is checked before any
    // pixels are made, so a small file that claims a huge picture costs
    // nothing.
    const QSize stated = reader.size();
    if (!stated.isValid())
        return fail("the " + format.toUpper().toStdString() + " image does not state its size");
    if (auto fits = check_image_dimensions(stated.width(), stated.height(), limits); !fits)
        return std::unexpected(fits.error());
    QImage image = reader.read();
    if (image.isNull())
        return fail("the " + format.toUpper().toStdString() +
                    " image cannot be read: " + reader.errorString().toStdString());
    if (image.size() != stated)
        return fail("the " + format.toUpper().toStdString() + " image is not the size it states");
    image = image.convertToFormat(QImage::Format_RGBA8888);
    Icon decoded{static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()), {}};
    const auto row_bytes = static_cast<std::size_t>(image.width()) * 4;
    decoded.rgba.resize(row_bytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(decoded.rgba.data() + row_bytes * static_cast<std::size_t>(y), image.constScanLine(y),
                    row_bytes);
    }
    return decoded;
}

}  // namespace shell::qt
