/*
 * Compresses a byte string in one call with Brotli's default quality and window.
 */
#include <brotli/encode.h>

#include <quorvane/testing/brotli.hpp>
#include <stdexcept>

namespace quorvane::testing {

std::vector<std::uint8_t> brotli_compress(std::string_view data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    // Goes in as the room available and comes back as the bytes written, hence the resize below.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               out.data())) {
        throw std::runtime_error("Brotli compression failed");
    }
    out.resize(size);
    return out;
}

}  // namespace quorvane::testing
