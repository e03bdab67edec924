#include "updates/flow/log_redaction.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace quorvane::updates {
namespace {

bool is_scheme_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// An address inside a sentence runs to the next blank or control character:
// whatever else it holds (quotes, parentheses, '#', '/') may be part of a
// password or a token, so the parser, not the scan, decides what it is.
bool ends_address(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
}

// Characters a sentence puts right after an address it quotes or ends with.
// Only a trailing run of them is handed back to the sentence; inside the
// address they stay with it.
bool is_closing_punctuation(char c) {
    switch (c) {
        case ')':
        case ']':
        case '}':
        case '>':
        case '"':
        case '\'':
        case '`':
        case ',':
        case '.':
        case ';':
        case ':':
        case '!':
            return true;
        default:
            return false;
    }
}

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::optional<std::string> url_part(CURLU* handle, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// The address as the update client's own URL parser reads it, keeping only
// scheme, host, port and path. Nothing when the parser refuses it: then no
// part of it can be told safe.
std::optional<std::string> without_secrets(std::string_view address) {
    const std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) return std::nullopt;
    const std::string text(address);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
    const auto host = url_part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    std::string kept = *scheme + "://" + *host;
    if (const auto port = url_part(handle.get(), CURLUPART_PORT)) kept += ":" + *port;
    const auto path = url_part(handle.get(), CURLUPART_PATH);
    // The parser writes "/" for an empty path; the text had none.
    if (path && !(*path == "/" && address.find('/', address.find("://") + 3) == std::string_view::npos))
        kept += *path;
    return kept;
}

}  // namespace

std::string redact_addresses(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t separator = text.find("://", position);
        if (separator == std::string_view::npos) break;
        std::size_t scheme_start = separator;
        while (scheme_start > position && is_scheme_character(text[scheme_start - 1])) --scheme_start;
        if (scheme_start == separator) {
            out.append(text.substr(position, separator + 3 - position));
            position = separator + 3;
            continue;
        }
        out.append(text.substr(position, scheme_start - position));
        std::size_t end = separator + 3;
        while (end < text.size() && !ends_address(text[end])) ++end;
        std::size_t address_end = end;
        while (address_end > separator + 3 && is_closing_punctuation(text[address_end - 1])) --address_end;

        const std::string_view address = text.substr(scheme_start, address_end - scheme_start);
        if (const auto kept = without_secrets(address)) {
            out.append(*kept);
        } else {
            out.append(text.substr(scheme_start, separator + 3 - scheme_start));
            out.append("(address withheld)");
        }
        out.append(text.substr(address_end, end - address_end));
        position = end;
    }
    out.append(text.substr(position));
    return out;
}

namespace {

// The length of the UTF-8 sequence at the start of `text` and its code point,
// or nothing when the bytes there are not well-formed UTF-8.
std::optional<std::pair<std::size_t, char32_t>> utf8_sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if (lead < 0x80) return std::pair<std::size_t, char32_t>{1, lead};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::pair{length, code};
}

// Code points that some reader takes as the end of a line, or as a control:
// NEL and the other C1 controls, and the Unicode line and paragraph separators.
bool breaks_lines_for_some_reader(char32_t code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

}  // namespace

std::string on_one_line(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const auto sequence = utf8_sequence(text.substr(position));
        if (!sequence) {
            // A byte that is not UTF-8 could be a line break in another
            // encoding (0x85 is one in Latin-1).
            const auto byte = static_cast<unsigned char>(text[position]);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
            ++position;
            continue;
        }
        const auto [length, code] = *sequence;
        if (length > 1 && breaks_lines_for_some_reader(code)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0x0F];
        } else if (length == 1 && (code < 0x20 || code == 0x7f)) {
            out += '\\';
            switch (code) {
                case '\n':
                    out += 'n';
                    break;
                case '\r':
                    out += 'r';
                    break;
                case '\t':
                    out += 't';
                    break;
                default:
                    out += 'x';
                    out += hex[code >> 4];
                    out += hex[code & 0x0F];
            }
        } else {
            out.append(text.substr(position, length));
        }
        position += length;
    }
    return out;
}

}  // namespace quorvane::updates
