#include "updates/signature/utf8.hpp"

namespace quorvane::updates {
namespace {

// Length of the well-formed sequence at the start of `rest`, or the length of
// its maximal ill-formed prefix negated (at least one byte).
long sequence_length(std::string_view rest) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;

    std::size_t length = 0;
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;   // shorter forms exist
        if (lead == 0xED) second_high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;   // shorter forms exist
        if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
    } else {
        return -1;
    }

    for (std::size_t i = 1; i < length; ++i) {
        if (i >= rest.size()) return -static_cast<long>(i);
        const unsigned char low = i == 1 ? second_low : 0x80;
        const unsigned char high = i == 1 ? second_high : 0xBF;
        if (byte(i) < low || byte(i) > high) return -static_cast<long>(i);
    }
    return static_cast<long>(length);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const long length = sequence_length(text.substr(at));
        if (length < 0) return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string to_utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const long length = sequence_length(text.substr(at));
        if (length > 0) {
            out.append(text.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out.append("\xEF\xBF\xBD");
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

}  // namespace quorvane::updates
