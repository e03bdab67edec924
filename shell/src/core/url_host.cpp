/*
 * Reduces the host of an address to one canonical spelling, so that equal hosts compare equal as
 * strings. Bracketed input goes through an IPv6 parser into eight 16-bit pieces and is written
 * back from them. Other input is percent-decoded and lower-cased, then checked for forbidden
 * characters. If its last label looks numeric, the whole host must also parse as IPv4 and is
 * rewritten as four decimal bytes. The helpers share no state and report failure as an empty
 * optional, which the entry point turns into HostError::invalid.
 */
#include "core/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace shell::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is not a hex digit, so callers test the sign. The IPv4 number
// parser uses it for octal and decimal too, by comparing the result with the radix.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The '%' in the list matters after decoding: a malformed escape such as "%zz" keeps its '%', and
// "%25" decodes to one, so both are refused here.
bool is_forbidden_domain_char(unsigned char c) {
    constexpr std::string_view forbidden = "#%/:<>?@[\\]^|";
    return c <= 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// --- IPv6 ------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// Expects the text between the brackets. piece is the next slot to fill, and compress is the slot
// that follows a "::", or -1 if there was none.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
    Ipv6 address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    // Reading past the end yields '\0', which equals neither ':' nor '.', so the look-ahead tests
    // below need no bounds checks of their own.
    auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    auto more = [&] { return p < in.size(); };

    if (at(p) == ':') {
        // A leading ':' is valid just as half of "::". Slot 0 then stays zero and filling goes on
        // at slot 1.
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (more()) {
        // All eight slots are taken but input remains. This check also keeps the writes to address
        // in range.
        if (piece == 8) return std::nullopt;
        if (in[p] == ':') {
            // A second "::" would leave the length of each zero run ambiguous.
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && more() && hex_value(in[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // Trailing embedded IPv4 address, as in ::ffff:192.0.2.1.
            if (length == 0 || piece > 6) return std::nullopt;
            // The digits just read as hex were really the first decimal byte, so step back and
            // read them again as decimal.
            p -= static_cast<std::size_t>(length);
            int numbers_seen = 0;
            while (more()) {
                if (numbers_seen > 0) {
                    if (in[p] != '.' || numbers_seen >= 4) return std::nullopt;
                    ++p;
                }
                if (!is_digit(at(p))) return std::nullopt;
                // -1 means no digit yet, which tells a fresh byte from one that already reads 0.
                int part = -1;
                while (more() && is_digit(in[p])) {
                    const int digit = in[p] - '0';
                    if (part == 0) return std::nullopt;  // no leading zeros
                    part = part < 0 ? digit : part * 10 + digit;
                    if (part > 255) return std::nullopt;
                    ++p;
                }
                address[static_cast<std::size_t>(piece)] =
                    static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece)] * 0x100 + part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single ':' at the end, as in "1:", promises a piece that does not follow. In "1::"
            // the second ':' is still there and is handled at the top of the loop.
            if (!more()) return std::nullopt;
        } else if (more()) {
            return std::nullopt;
        }
        address[static_cast<std::size_t>(piece++)] = static_cast<std::uint16_t>(value);
    }
    // Move the pieces written after "::" to the end, last one first, leaving zeros in the gap. For
    // "::1", compress is 1 and piece is 2, so one swap exchanges slots 7 and 1.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[static_cast<std::size_t>(piece)],
                      address[static_cast<std::size_t>(compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces becomes "::".
    int compress = -1;
    // Starting at 1 with a strict comparison skips a lone zero piece and keeps the earlier of two
    // equally long runs.
    int best = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == compress) {
            // Past the start, the piece before has already written one ':', so one more completes
            // the "::". 1:0:0:0:0:0:0:1 becomes "1:", then ":", then "1".
            out += i == 0 ? "::" : ":";
            i += best - 1;
            continue;
        }
        const unsigned piece = address[static_cast<std::size_t>(i)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (piece >> shift) & 0xF;
            // Leading zeros are dropped, but the last nibble is written regardless so that a zero
            // piece still prints as "0".
            if (nibble != 0 || started || shift == 0) {
                out += digits[nibble];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// --- IPv4 ------------------------------------------------------------------

// One dot-separated part in decimal, octal (leading 0) or hex (leading 0x).
// Values saturate above 2^32 so that an overlong part still counts as too big.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    unsigned radix = 10;
    // A bare "0x" passes with nothing left after the prefix and counts as 0. A single "0" stays
    // decimal.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        // Clamping after each digit also rules out 64-bit overflow, since the next step computes
        // at most 2^33 * 16 + 15.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
    }
    return value;
}

// Drops one final dot for the numeric tests. A domain that is not numeric keeps its dot in the
// result.
std::string_view without_trailing_empty_part(std::string_view host) {
    if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
    return host;
}

// Decides whether the host must be an IPv4 address. All-digit labels count even when they are not
// valid numbers: "a.09" is bad octal, yet it is sent to parse_ipv4 and refused instead of passing
// as a domain.
bool ends_in_a_number(std::string_view host) {
    host = without_trailing_empty_part(host);
    const auto dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    host = without_trailing_empty_part(host);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    while (true) {
        const auto dot = host.find('.');
        if (count == 4) return std::nullopt;
        const auto number = parse_ipv4_number(host.substr(0, dot));
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last number fills all bytes the earlier ones leave. With two parts the limit is 2^24, so
    // "127.1" is 127 << 24 plus 1, or 127.0.0.1. count is at least 1 here because the loop stores
    // a number before it can break.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
    if (numbers[count - 1] >= limit) return std::nullopt;
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));

    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((ipv4 >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

}  // namespace

std::expected<std::string, HostError> parse_special_host(std::string_view input) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::unexpected(HostError::invalid);
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(HostError::invalid);
        return serialize_ipv6(*address);
    }

    std::string domain;
    domain.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        char c = input[i];
        // Decoding comes before the checks below, so an escaped character such as "%2F" is judged
        // as the '/' it stands for. Each escape is decoded once.
        if (c == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
            hex_value(input[i + 2]) >= 0) {
            c = static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            i += 2;
        }
        if (static_cast<unsigned char>(c) >= 0x80) return std::unexpected(HostError::needs_idna);
        domain += to_lower(c);
    }
    if (domain.empty()) return std::unexpected(HostError::invalid);
    for (char c : domain) {
        if (is_forbidden_domain_char(static_cast<unsigned char>(c)))
            return std::unexpected(HostError::invalid);
    }
    if (ends_in_a_number(domain)) {
        auto ipv4 = parse_ipv4(domain);
        if (!ipv4) return std::unexpected(HostError::invalid);
        return std::move(*ipv4);
    }
    return domain;
}

}  // namespace shell::detail
