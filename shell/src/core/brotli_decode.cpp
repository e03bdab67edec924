/*
 * Decompresses a Brotli stream held in memory by looping the streaming decoder over it, gathering
 * output through a fixed 16 KiB buffer until the decoder reports the end or a failure.
 */
#include "brotli_decode.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace shell::detail {

namespace {

// Lets unique_ptr free the decoder on every return path below.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

Result<std::string> brotli_decode(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return fail("Brotli decoder could not be created");
    }

    std::string out;
    std::array<std::uint8_t, 16 * 1024> chunk{};
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();

    // The decoder advances next_in and available_in, so they persist across rounds, while the
    // output window is reset to the full chunk each time.
    for (;;) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);

        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) {
                    return fail("Brotli stream is followed by stray bytes");
                }
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // The first call already offered all the input, so a request for more means the
                // stream stops early; empty input ends here too.
                return fail("Brotli stream is truncated");
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return fail(std::string("Brotli stream is corrupt: ") +
                            BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
        }
    }
}

}  // namespace shell::detail
