#include "updates/flow/log_redaction.hpp"

namespace quorvane::updates {
namespace {

bool is_scheme_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Where an address written inside a sentence ends: at a blank, or at a
// closing parenthesis or quote that the sentence put around it.
bool ends_address(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ')' || c == '"' || c == '\'' || c == '>';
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
        out.append(text.substr(position, separator + 3 - position));
        std::size_t end = separator + 3;
        while (end < text.size() && !ends_address(text[end])) ++end;
        const std::string_view address = text.substr(separator + 3, end - separator - 3);

        const std::size_t authority_end = address.find_first_of("/?#");
        std::string_view authority = address.substr(0, authority_end);
        std::string_view rest =
            authority_end == std::string_view::npos ? std::string_view{} : address.substr(authority_end);
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        out.append(authority);
        const std::size_t query = rest.find('?');
        if (query != std::string_view::npos) {
            const std::size_t fragment = rest.find('#', query);
            out.append(rest.substr(0, query));
            if (fragment != std::string_view::npos) out.append(rest.substr(fragment));
        } else {
            out.append(rest);
        }
        position = end;
    }
    out.append(text.substr(position));
    return out;
}

std::string on_one_line(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        out += '\\';
        switch (c) {
            case '\n': out += 'n'; break;
            case '\r': out += 'r'; break;
            case '\t': out += 't'; break;
            default:
                out += 'x';
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace quorvane::updates
