#include "core/open_scope.hpp"

#include <array>

namespace shell {
namespace {

bool is_word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool default_open_scope_allows(std::string_view address) {
    static constexpr std::array<std::string_view, 4> schemes = {"mailto:", "tel:", "http://", "https://"};
    for (const auto scheme : schemes) {
        if (!address.starts_with(scheme)) continue;
        // A run of word characters follows the scheme and then anything on
        // the same line: the first character must be a word character, and
        // the second exists and is no line break (a longer run of word
        // characters satisfies that by itself).
        const auto rest = address.substr(scheme.size());
        return rest.size() >= 2 && is_word_character(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
    }
    return false;
}

}  // namespace shell
