#include "updates/signature/base64.hpp"

#include <array>

namespace quorvane::updates {
namespace {

constexpr std::uint8_t not_in_alphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> make_symbol_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_in_alphabet);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}

constexpr auto symbol_values = make_symbol_values();

std::uint8_t value_of(char symbol) { return symbol_values[static_cast<unsigned char>(symbol)]; }

// "{lead}{byte value in decimal}, offset {index}."
std::string symbol_error(std::string_view lead, char symbol, std::size_t index) {
    return std::string(lead) + std::to_string(static_cast<unsigned char>(symbol)) + ", offset " +
           std::to_string(index) + ".";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    const std::size_t symbol_count =
        text.find_last_not_of('=') == std::string_view::npos ? 0 : text.find_last_not_of('=') + 1;
    const std::size_t padding = text.size() - symbol_count;

    for (std::size_t i = 0; i < symbol_count; ++i) {
        if (value_of(text[i]) == not_in_alphabet)
            return std::unexpected(symbol_error("Invalid symbol ", text[i], i));
    }

    const std::size_t tail = symbol_count % 4;
    if (tail == 1) return std::unexpected("Invalid input length: " + std::to_string(text.size()));
    const std::size_t expected_padding = tail == 0 ? 0 : 4 - tail;
    if (padding != expected_padding) return std::unexpected(std::string("Invalid padding"));

    // With two symbols in the last group only 8 of their 12 bits are data,
    // with three only 16 of 18; the rest must be zero.
    if (tail != 0) {
        const std::uint8_t last = value_of(text[symbol_count - 1]);
        const std::uint8_t unused_bits = tail == 2 ? 0x0F : 0x03;
        if ((last & unused_bits) != 0)
            return std::unexpected(
                symbol_error("Invalid last symbol ", text[symbol_count - 1], symbol_count - 1));
    }

    std::vector<std::uint8_t> bytes;
    bytes.reserve(symbol_count / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbol_count; ++i) {
        accumulator = (accumulator << 6) | value_of(text[i]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
    }
    return bytes;
}

}  // namespace quorvane::updates
