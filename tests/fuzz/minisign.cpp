// Base64 and the minisign key and signature files, as an update's signature
// and the compiled-in key arrive.
#include "updates/signature/minisign.hpp"

#include "fuzz_support.hpp"
#include "updates/signature/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvane::fuzzing::require;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto decoded = quorvane::updates::decode_base64(input)) {
        // Four Base64 characters carry three bytes. The added 3 leaves room for the integer
        // division: 5 characters allow 15 / 4 + 3 = 6 bytes.
        require(decoded->size() <= input.size() * 3 / 4 + 3, "decoding never grows the data");
    }
    // The whole input goes to the key parser and then to the signature parser, so one corpus
    // exercises both. Being refused is fine, but only with one of the two known errors; any other
    // error aborts the run.
    const auto key = quorvane::updates::parse_minisign_public_key(input);
    if (!key) {
        require(key.error() == quorvane::updates::minisign_invalid_encoding ||
                    key.error() == quorvane::updates::minisign_unsupported_algorithm,
                "a refused key gives one of the two texts");
    }
    const auto signature = quorvane::updates::parse_minisign_signature(input);
    if (!signature) {
        require(signature.error() == quorvane::updates::minisign_invalid_encoding ||
                    signature.error() == quorvane::updates::minisign_unsupported_algorithm,
                "a refused signature gives one of the two texts");
    }
    (void)quorvane::updates::minisign_lines(input);
    return 0;
}
