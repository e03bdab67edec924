#pragma once

#include <string_view>

namespace shell {

// Text without the blanks (spaces, tabs, line ends) at either end: how
// header values, key files and platform names are read.
inline std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace shell
