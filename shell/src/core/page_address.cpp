#include "core/page_address.hpp"

#include "core/special_scheme.hpp"
#include "core/url_host.hpp"

namespace shell::detail {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Browsers drop surrounding controls and spaces and every tab and newline
// inside an address before reading it; "ht\ntps://" is https.
std::string_view clean(std::string_view url, std::string& storage) {
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
    if (url.find_first_of("\t\n\r") == std::string_view::npos) return url;
    storage.reserve(url.size());
    for (char c : url) {
        if (!is_tab_or_newline(c)) storage += c;
    }
    return storage;
}

}  // namespace

std::optional<PageAddress> parse_page_address(std::string_view url) {
    std::string storage;
    url = clean(url, storage);

    PageAddress address;
    if (url.empty() || !is_alpha(url.front())) return std::nullopt;
    std::size_t p = 0;
    while (p < url.size() &&
           (is_alpha(url[p]) || is_digit(url[p]) || url[p] == '+' || url[p] == '-' || url[p] == '.')) {
        address.scheme += to_lower(url[p++]);
    }
    if (p == url.size() || url[p] != ':') return std::nullopt;
    const auto default_port = special_default_port(address.scheme);
    if (!default_port) return std::nullopt;
    ++p;

    // For these schemes any run of slashes or backslashes introduces the
    // authority, which ends at the first slash, backslash, '?' or '#'.
    while (p < url.size() && (url[p] == '/' || url[p] == '\\')) ++p;
    std::string_view authority = url.substr(p);
    authority = authority.substr(0, authority.find_first_of("/\\?#"));

    // Only the last '@' ends the user information: "https://a@b@host/" is host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[') in_brackets = true;
        if (authority[i] == ']') in_brackets = false;
        if (authority[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return std::nullopt;

    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        long value = 0;
        for (char c : port) {
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
            if (value > 65535) return std::nullopt;
        }
        if (!port.empty() && value != *default_port) address.port = static_cast<int>(value);
    }

    auto parsed_host = parse_special_host(host);
    if (!parsed_host) return std::nullopt;
    address.host = std::move(*parsed_host);
    return address;
}

}  // namespace shell::detail
