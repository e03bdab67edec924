#include "updates/http/response_head.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <shell/trim.hpp>

namespace quorvane::updates::http {
namespace {

void read_status_line(std::string_view line, ResponseHead& head) {
    const auto first_blank = line.find(' ');
    if (first_blank == std::string_view::npos) return;
    const std::string_view rest = line.substr(first_blank + 1);
    const auto second_blank = rest.find(' ');
    long status = 0;
    for (const char c : rest.substr(0, second_blank)) {
        if (c < '0' || c > '9' || status > (LONG_MAX - 9) / 10) return;
        status = status * 10 + (c - '0');
    }
    head.status = status;
    if (second_blank != std::string_view::npos)
        head.reason = std::string(shell::trim(rest.substr(second_blank + 1)));
}

void read_header_line(std::string_view line, ResponseHead& head) {
    if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
        head.headers.back().second += " " + std::string(shell::trim(line));
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        head.headers.emplace_back(std::string(shell::trim(line.substr(0, colon))),
                                  std::string(shell::trim(line.substr(colon + 1))));
    }
}

}  // namespace

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<ResponseHead> parse_response_head(std::string_view text) {
    ResponseHead head;
    bool first = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // a line still arriving
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            read_status_line(shell::trim(line), head);
            first = false;
        } else if (shell::trim(line).empty()) {
            return head;
        } else {
            read_header_line(line, head);
        }
    }
    return std::nullopt;
}

}  // namespace quorvane::updates::http
